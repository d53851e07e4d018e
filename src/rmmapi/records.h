// The records in which rmmapi exchanges data with the NinjaRMM API, with their JSON forms.
//
// Each record lists its fields in declaration order, which is also the order they are written
// in; fields marked kOmitEmpty are left out when 0, false, "", or an absent or empty list or map.
// Lists are std::optional: absent until filled, written as null when not omitted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json.h"
#include "rmmapi/custom_fields.h"
#include "rmmapi/time.h"

namespace rmmapi {

// Texts with a name of their own; rmmapi fixes none of their values.
using NodeClass = std::string;          // "WINDOWS_WORKSTATION", "VMWARE_VM_HOST", ...
using ApprovalStatus = std::string;     // "APPROVED", "PENDING", ...
using ApprovalMode = std::string;       // an organisation's node approval mode
using Chassis = std::string;            // a device role's chassis type
using MaintenanceStatus = std::string;  // the status of a device's maintenance window

using Texts = std::optional<std::vector<std::string>>;

// An organisation as sent in an update.
struct Organization {
  // Omit-empty, so an ID of 0 is left out of the body; UpdateOrganization clears it for that
  // reason.
  int64_t ID = 0;
  std::string Name;
  std::string Description;
  // UserData and Fields are left out both when absent and when present without entries, so this
  // record cannot send an empty map.
  CustomFields UserData;
  ApprovalMode NodeApprovalMode;
  // Left out when absent or empty, like UserData.
  Texts Tags;
  CustomFields Fields;

  static auto jsonFields() {
    using platform::json::Field, platform::json::kOmitEmpty;
    // Every field is omit-empty: an update carries only what was set.
    return std::tuple{Field{"id", &Organization::ID, kOmitEmpty},
                      Field{"name", &Organization::Name, kOmitEmpty},
                      Field{"description", &Organization::Description, kOmitEmpty},
                      Field{"userData", &Organization::UserData, kOmitEmpty},
                      Field{"nodeApprovalMode", &Organization::NodeApprovalMode, kOmitEmpty},
                      Field{"tags", &Organization::Tags, kOmitEmpty},
                      Field{"fields", &Organization::Fields, kOmitEmpty}};
  }
};

// One role-to-policy assignment of an organisation.
struct OrganizationPolicyItem {
  int64_t NodeRoleID = 0;
  int64_t PolicyID = 0;

  static auto jsonFields() {
    using platform::json::Field;
    // Neither field is omit-empty, so an ID of 0 is written as 0.
    return std::tuple{Field{"nodeRoleId", &OrganizationPolicyItem::NodeRoleID},
                      Field{"policyId", &OrganizationPolicyItem::PolicyID}};
  }
};

// One product setting of an organisation; the key of OrganizationDetailed::Settings names it.
struct OrganizationSetting {
  std::string Product;
  bool Enabled = false;
  Texts Targets;
  // Loosely typed option values by name; absent is written as null, since the field is not
  // omit-empty.
  std::optional<std::map<std::string, platform::json::Value>> Options;

  static auto jsonFields() {
    using platform::json::Field;
    // No field here is omit-empty: "product", "enabled", "targets" and "options" are always
    // written.
    return std::tuple{Field{"product", &OrganizationSetting::Product},
                      Field{"enabled", &OrganizationSetting::Enabled},
                      Field{"targets", &OrganizationSetting::Targets},
                      Field{"options", &OrganizationSetting::Options}};
  }
};

// A location of an organisation.
struct Location {
  // Left out when 0. A non-zero ID still goes into the body of UpdateLocation, beside the ID in
  // the path.
  int64_t ID = 0;
  std::string Name;
  std::string Address;
  std::string Description;
  CustomFields UserData;
  Texts Tags;
  CustomFields Fields;
  // Left out when 0, like every other field of Location.
  int64_t OrganizationID = 0;

  static auto jsonFields() {
    using platform::json::Field, platform::json::kOmitEmpty;
    // Declaration order is the write order, and all eight fields are omit-empty.
    return std::tuple{Field{"id", &Location::ID, kOmitEmpty},
                      Field{"name", &Location::Name, kOmitEmpty},
                      Field{"address", &Location::Address, kOmitEmpty},
                      Field{"description", &Location::Description, kOmitEmpty},
                      Field{"userData", &Location::UserData, kOmitEmpty},
                      Field{"tags", &Location::Tags, kOmitEmpty},
                      Field{"fields", &Location::Fields, kOmitEmpty},
                      Field{"organizationId", &Location::OrganizationID, kOmitEmpty}};
  }
};

// An organisation with its locations, policies and settings, as listed and as created: the
// fields of Organization followed by three more.
struct OrganizationDetailed : Organization {
  // Each location is written with its own omit-empty rules.
  std::optional<std::vector<Location>> Locations;
  std::optional<std::vector<OrganizationPolicyItem>> Policies;
  std::optional<std::map<std::string, OrganizationSetting>> Settings;

  static auto jsonFields() {
    using platform::json::Field, platform::json::kOmitEmpty;
    // Organization's seven fields come first, then these three. "id" stays omit-empty here, so
    // CreateOrganization with an ID of 0 sends no "id".
    return std::tuple_cat(
        Organization::jsonFields(),
        std::tuple{Field{"locations", &OrganizationDetailed::Locations, kOmitEmpty},
                   Field{"policies", &OrganizationDetailed::Policies, kOmitEmpty},
                   Field{"settings", &OrganizationDetailed::Settings, kOmitEmpty}});
  }
};

// The role of a device.
struct DeviceRole {
  // No DeviceRole field is omit-empty: 0, false and "" are written as they are, and absent lists
  // as null.
  int64_t ID = 0;
  std::string Name;
  std::string Description;
  // Written qualified because a member named NodeClass would otherwise clash with the alias of the
  // same name inside the struct.
  rmmapi::NodeClass NodeClass;
  bool Custom = false;
  Chassis ChassisType;
  Time Created;
  Texts Tags;
  CustomFields Fields;

  static auto jsonFields() {
    using platform::json::Field;
    // Nine fields, always written in this order.
    return std::tuple{Field{"id", &DeviceRole::ID},
                      Field{"name", &DeviceRole::Name},
                      Field{"description", &DeviceRole::Description},
                      Field{"nodeClass", &DeviceRole::NodeClass},
                      Field{"custom", &DeviceRole::Custom},
                      Field{"chassisType", &DeviceRole::ChassisType},
                      Field{"created", &DeviceRole::Created},
                      Field{"tags", &DeviceRole::Tags},
                      Field{"fields", &DeviceRole::Fields}};
  }
};

// A policy.
struct Policy {
  int64_t ID = 0;
  // Written as 0 when the policy has no parent ID set, as the field is not omit-empty.
  int64_t ParentPolicyID = 0;
  std::string Name;
  std::string Description;
  rmmapi::NodeClass NodeClass;
  Time Updated;
  bool NodeClassDefault = false;
  Texts Tags;
  CustomFields Fields;

  static auto jsonFields() {
    using platform::json::Field;
    // Like DeviceRole, every Policy field is always written.
    return std::tuple{Field{"id", &Policy::ID},
                      Field{"parentPolicyId", &Policy::ParentPolicyID},
                      Field{"name", &Policy::Name},
                      Field{"description", &Policy::Description},
                      Field{"nodeClass", &Policy::NodeClass},
                      Field{"updated", &Policy::Updated},
                      Field{"nodeClassDefault", &Policy::NodeClassDefault},
                      Field{"tags", &Policy::Tags},
                      Field{"fields", &Policy::Fields}};
  }
};

// A managed device as listed for an organisation.
struct Device {
  // The maintenance window as a nested object with its status and two times; none of its fields is
  // omit-empty.
  struct MaintenanceRecord {
    MaintenanceStatus Status;
    Time Start;
    Time End;

    static auto jsonFields() {
      using platform::json::Field;
      return std::tuple{Field{"status", &MaintenanceRecord::Status},
                        Field{"start", &MaintenanceRecord::Start},
                        Field{"end", &MaintenanceRecord::End}};
    }
  };

  // The records a device refers to, each decoded with that record's full field list. When written,
  // Organization and Location keep their omit-empty marks, while Policy and DeviceRole write
  // everything.
  struct ReferencesRecord {
    // Members carry their type's name, hence the rmmapi:: qualification on each type.
    rmmapi::Organization Organization;
    rmmapi::Location Location;
    rmmapi::Policy RolePolicy;
    rmmapi::Policy Policy;
    DeviceRole Role;

    static auto jsonFields() {
      using platform::json::Field;
      return std::tuple{Field{"organization", &ReferencesRecord::Organization},
                        Field{"location", &ReferencesRecord::Location},
                        Field{"rolePolicy", &ReferencesRecord::RolePolicy},
                        Field{"policy", &ReferencesRecord::Policy},
                        Field{"role", &ReferencesRecord::Role}};
    }
  };

  struct NoteRecord {
    // The only field of a note.
    std::string Text;

    static auto jsonFields() {
      using platform::json::Field;
      return std::tuple{Field{"text", &NoteRecord::Text}};
    }
  };

  // The first 22 fields of jsonFields, from "id" to "references", are always written. Only the
  // last four, from "ipAddress" to "deviceType", are omit-empty.
  int64_t ID = 0;
  int64_t ParentDeviceID = 0;
  int64_t OrganizationID = 0;
  int64_t LocationID = 0;
  rmmapi::NodeClass NodeClass;
  int64_t NodeRoleID = 0;
  int64_t RolePolicyID = 0;
  int64_t PolicyID = 0;
  rmmapi::ApprovalStatus ApprovalStatus;
  bool Offline = false;
  std::string DisplayName;
  std::string SystemName;
  std::string DNSName;
  std::string NETBIOSName;
  Time Created;
  Time LastContact;
  Time LastUpdate;
  CustomFields UserData;
  Texts Tags;
  CustomFields Fields;
  MaintenanceRecord Maintenance;
  ReferencesRecord References;
  // A list of address texts, left out when absent or empty.
  Texts IPAddress;
  std::string PublicIP;
  // Left out when absent or empty; each note is an object with one "text" field.
  std::optional<std::vector<NoteRecord>> Notes;
  std::string DeviceType;

  static auto jsonFields() {
    using platform::json::Field, platform::json::kOmitEmpty;
    // Declaration order, 26 fields, is the write order; nested records go through their own
    // jsonFields.
    return std::tuple{Field{"id", &Device::ID},
                      Field{"parentDeviceId", &Device::ParentDeviceID},
                      Field{"organizationId", &Device::OrganizationID},
                      Field{"locationId", &Device::LocationID},
                      Field{"nodeClass", &Device::NodeClass},
                      Field{"nodeRoleId", &Device::NodeRoleID},
                      Field{"rolePolicyId", &Device::RolePolicyID},
                      Field{"policyId", &Device::PolicyID},
                      Field{"approvalStatus", &Device::ApprovalStatus},
                      Field{"offline", &Device::Offline},
                      Field{"displayName", &Device::DisplayName},
                      Field{"systemName", &Device::SystemName},
                      Field{"dnsName", &Device::DNSName},
                      Field{"netbiosName", &Device::NETBIOSName},
                      Field{"created", &Device::Created},
                      Field{"lastContact", &Device::LastContact},
                      Field{"lastUpdate", &Device::LastUpdate},
                      Field{"userData", &Device::UserData},
                      Field{"tags", &Device::Tags},
                      Field{"fields", &Device::Fields},
                      Field{"maintenance", &Device::Maintenance},
                      Field{"references", &Device::References},
                      Field{"ipAddress", &Device::IPAddress, kOmitEmpty},
                      Field{"publicIp", &Device::PublicIP, kOmitEmpty},
                      Field{"notes", &Device::Notes, kOmitEmpty},
                      Field{"deviceType", &Device::DeviceType, kOmitEmpty}};
  }
};

// One row of the computer-systems query: the hardware of one device.
struct ComputerSystem {
  // No ComputerSystem field is omit-empty; all thirteen are written, zeros and empty texts
  // included.
  std::string Name;
  std::string Manufacturer;
  std::string Model;
  std::string BiosSerialNumber;
  std::string SerialNumber;
  std::string Domain;
  std::string DomainRole;
  // Counts and sizes are 64-bit integers, so a large memory value does not overflow.
  int64_t NumberOfProcessors = 0;
  int64_t TotalPhysicalMemory = 0;
  bool VirtualMachine = false;
  std::string ChassisType;
  int64_t DeviceID = 0;
  Time Timestamp;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"name", &ComputerSystem::Name},
                      Field{"manufacturer", &ComputerSystem::Manufacturer},
                      Field{"model", &ComputerSystem::Model},
                      Field{"biosSerialNumber", &ComputerSystem::BiosSerialNumber},
                      Field{"serialNumber", &ComputerSystem::SerialNumber},
                      Field{"domain", &ComputerSystem::Domain},
                      Field{"domainRole", &ComputerSystem::DomainRole},
                      Field{"numberOfProcessors", &ComputerSystem::NumberOfProcessors},
                      Field{"totalPhysicalMemory", &ComputerSystem::TotalPhysicalMemory},
                      Field{"virtualMachine", &ComputerSystem::VirtualMachine},
                      Field{"chassisType", &ComputerSystem::ChassisType},
                      Field{"deviceId", &ComputerSystem::DeviceID},
                      Field{"timestamp", &ComputerSystem::Timestamp}};
  }
};

// One row of the operating-systems query.
struct OperatingSystem {
  // As with ComputerSystem, every OperatingSystem field is always written.
  std::string Name;
  std::string Manufacturer;
  std::string Architecture;
  Time LastBootTime;
  std::string BuildNumber;
  std::string ReleaseID;
  // The service pack version is split into two integers, each written as 0 when unset.
  int64_t ServicePackMajorVersion = 0;
  int64_t ServicePackMinorVersion = 0;
  std::string Locale;
  std::string Language;
  bool NeedsReboot = false;
  int64_t DeviceID = 0;
  Time Timestamp;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"name", &OperatingSystem::Name},
                      Field{"manufacturer", &OperatingSystem::Manufacturer},
                      Field{"architecture", &OperatingSystem::Architecture},
                      Field{"lastBootTime", &OperatingSystem::LastBootTime},
                      Field{"buildNumber", &OperatingSystem::BuildNumber},
                      Field{"releaseId", &OperatingSystem::ReleaseID},
                      Field{"servicePackMajorVersion", &OperatingSystem::ServicePackMajorVersion},
                      Field{"servicePackMinorVersion", &OperatingSystem::ServicePackMinorVersion},
                      Field{"locale", &OperatingSystem::Locale},
                      Field{"language", &OperatingSystem::Language},
                      Field{"needsReboot", &OperatingSystem::NeedsReboot},
                      Field{"deviceId", &OperatingSystem::DeviceID},
                      Field{"timestamp", &OperatingSystem::Timestamp}};
  }
};

// The paging cursor of a query answer; rmmapi never asks for a further page.
struct ReportCursor {
  // Fields of the paging cursor, decoded and kept but never sent back by rmmapi.
  std::string Name;
  int64_t Offset = 0;
  int64_t Count = 0;
  Time Expires;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"name", &ReportCursor::Name}, Field{"offset", &ReportCursor::Offset},
                      Field{"count", &ReportCursor::Count},
                      Field{"expires", &ReportCursor::Expires}};
  }
};

// One page of the computer-systems query.
struct ComputerSystemReport {
  ReportCursor Cursor;
  // Absent until filled; written as null when absent, because it is not omit-empty.
  std::optional<std::vector<ComputerSystem>> Results;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"cursor", &ComputerSystemReport::Cursor},
                      Field{"results", &ComputerSystemReport::Results}};
  }
};

// One page of the operating-systems query.
struct OperatingSystemReport {
  ReportCursor Cursor;
  // Holds the rows of the single page returned, or stays absent like
  // ComputerSystemReport::Results.
  std::optional<std::vector<OperatingSystem>> Results;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"cursor", &OperatingSystemReport::Cursor},
                      Field{"results", &OperatingSystemReport::Results}};
  }
};

}  // namespace rmmapi
