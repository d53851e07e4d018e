/*
 * Turns a scenario's "ninja" section into a State and writes a State back out as JSON. LoadState
 * reads clients, custom field types, organisations and devices in that order. Each goes through a
 * reader that returns the first error with its path, such as "ninja.devices[3].id". LoadState then
 * cross-checks ids and references across all of them and finally sorts by id. The member tables
 * say which members a device and its two query rows may carry and of what kind. DumpState writes
 * field types, organisations with their custom fields and devices with their query rows under the
 * names LoadState reads, leaving clients out.
 */
#include "sim/ninja/scenario.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "sim/ninja/forms.h"
#include "sim/ninja/json_reader.h"

namespace sim::ninja {
namespace {

using nlohmann::json;

// The type names a scenario's customFieldTypes accepts, used both ways: ReadFieldTypes maps names
// to types and FieldTypeName maps back.
constexpr std::array<std::pair<std::string_view, FieldType>, 5> kFieldTypes{{
    {"TEXT", FieldType::kText},
    {"URL", FieldType::kUrl},
    {"CHECKBOX", FieldType::kCheckbox},
    {"NUMERIC", FieldType::kNumeric},
    {"DECIMAL", FieldType::kDecimal},
}};

constexpr std::array<std::string_view, 4> kApprovalStatuses = {"PENDING", "STAGED", "APPROVED",
                                                               "DECOMMISSIONED"};

// Kinds a seeded device member or query-row member may have; kList accepts any array, kTextList
// only arrays of texts.
enum class Kind { kInteger, kText, kBool, kNumber, kObject, kTextList, kList };

struct Member {
  std::string_view name;
  Kind kind;
};

// Every member a seeded device may carry; CheckMembers refuses any other. computerSystem and
// operatingSystem are absent because ReadQueryRow removes them first.
constexpr Member kDeviceMembers[] = {
    {"id", Kind::kInteger},
    {"parentDeviceId", Kind::kInteger},
    {"organizationId", Kind::kInteger},
    {"locationId", Kind::kInteger},
    {"nodeClass", Kind::kText},
    {"nodeRoleId", Kind::kInteger},
    {"rolePolicyId", Kind::kInteger},
    {"policyId", Kind::kInteger},
    {"approvalStatus", Kind::kText},
    {"offline", Kind::kBool},
    {"displayName", Kind::kText},
    {"systemName", Kind::kText},
    {"dnsName", Kind::kText},
    {"netbiosName", Kind::kText},
    {"created", Kind::kNumber},
    {"lastContact", Kind::kNumber},
    {"lastUpdate", Kind::kNumber},
    {"userData", Kind::kObject},
    {"tags", Kind::kTextList},
    {"fields", Kind::kObject},
    {"maintenance", Kind::kObject},
    {"references", Kind::kObject},
    {"ipAddress", Kind::kTextList},
    {"publicIp", Kind::kText},
    {"notes", Kind::kList},
    {"deviceType", Kind::kText},
};

constexpr Member kComputerSystemMembers[] = {
    {"name", Kind::kText},
    {"manufacturer", Kind::kText},
    {"model", Kind::kText},
    {"biosSerialNumber", Kind::kText},
    {"serialNumber", Kind::kText},
    {"domain", Kind::kText},
    {"domainRole", Kind::kText},
    {"numberOfProcessors", Kind::kInteger},
    {"totalPhysicalMemory", Kind::kInteger},
    {"virtualMachine", Kind::kBool},
    {"chassisType", Kind::kText},
    {"deviceId", Kind::kInteger},
    {"timestamp", Kind::kNumber},
};

constexpr Member kOperatingSystemMembers[] = {
    {"manufacturer", Kind::kText},
    {"name", Kind::kText},
    {"architecture", Kind::kText},
    {"lastBootTime", Kind::kNumber},
    {"buildNumber", Kind::kText},
    {"releaseId", Kind::kText},
    {"servicePackMajorVersion", Kind::kInteger},
    {"servicePackMinorVersion", Kind::kInteger},
    {"locale", Kind::kText},
    {"language", Kind::kText},
    {"needsReboot", Kind::kBool},
    {"deviceId", Kind::kInteger},
    {"timestamp", Kind::kNumber},
};

bool HasKind(const json& value, Kind kind) {
  switch (kind) {
    case Kind::kInteger:
      return value.is_number_integer();
    case Kind::kText:
      return value.is_string();
    case Kind::kBool:
      return value.is_boolean();
    case Kind::kNumber:
      return value.is_number();
    case Kind::kObject:
      return value.is_object();
    case Kind::kTextList:
      return value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
    case Kind::kList:
      return value.is_array();
  }
  return false;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kInteger:
      return "a whole number";
    case Kind::kText:
      return "a text";
    case Kind::kBool:
      return "true or false";
    case Kind::kNumber:
      return "a number";
    case Kind::kObject:
      return "an object";
    case Kind::kTextList:
      return "a list of texts";
    case Kind::kList:
      return "a list";
  }
  return "";
}

// Checks every member of `object` against `table`; members not in the table are errors.
template <std::size_t N>
platform::Error CheckMembers(const json& object, const std::string& where,
                             const Member (&table)[N]) {
  // Nulls pass any kind, and the first offending member is reported, e.g.
  // "ninja.devices[0].offline: expected true or false".
  if (!object.is_object()) return platform::Errorf("{}: expected an object", where);
  for (const auto& [name, value] : object.items()) {
    const auto member = std::find_if(std::begin(table), std::end(table),
                                     [&name = name](const Member& m) { return m.name == name; });
    if (member == std::end(table)) return platform::Errorf("{}.{}: unknown member", where, name);
    if (!value.is_null() && !HasKind(value, member->kind)) {
      return platform::Errorf("{}.{}: expected {}", where, name, KindName(member->kind));
    }
  }
  return {};
}

// An absent or null list reads as empty; reading stops at the first bad item, whose path names its
// index, e.g. "ninja.clients[1]".
template <class Item, class ReadItem>
platform::Error ReadList(const json& section, std::string_view name, ReadItem read_item,
                         std::vector<Item>& items) {
  const auto it = section.find(name);
  if (it == section.end() || it->is_null()) return {};
  if (!it->is_array()) return platform::Errorf("ninja.{}: expected a list", name);
  for (std::size_t i = 0; i < it->size(); ++i) {
    Item item;
    if (auto error = read_item((*it)[i], fmt::format("ninja.{}[{}]", name, i), item)) {
      return error;
    }
    items.push_back(std::move(item));
  }
  return {};
}

platform::Error ReadClient(const json& value, const std::string& where, OAuthClient& client) {
  JsonReader reader(value, where);
  reader.AllowOnly({"id", "secret", "scopes", "tokenLifetime"});
  reader.Require("id");
  reader.Require("secret");
  reader.Read("id", client.id);
  reader.Read("secret", client.secret);
  // Set before reading so a client without "scopes" gets both; a given list replaces them, and an
  // empty list is kept empty.
  client.scopes = {"monitoring", "management"};
  reader.Read("scopes", client.scopes);
  // Checked only when tokenLifetime is given; 0 or a negative value is refused, and an absent one
  // keeps 3600.
  if (reader.Read("tokenLifetime", client.token_lifetime) && client.token_lifetime <= 0) {
    reader.Fail("tokenLifetime", "must be positive");
  }
  return reader.error();
}

platform::Error ReadFieldTypes(const json& section, State& state) {
  const auto it = section.find("customFieldTypes");
  if (it == section.end() || it->is_null()) return {};
  if (!it->is_object()) return platform::Error::New("ninja.customFieldTypes: expected an object");
  // A type must be one of the five names exactly; a non-text type and any other text give the same
  // error.
  for (const auto& [name, type] : it->items()) {
    const auto known =
        std::find_if(kFieldTypes.begin(), kFieldTypes.end(), [&type = type](auto& t) {
          return type.is_string() && type.template get<std::string>() == t.first;
        });
    if (known == kFieldTypes.end()) {
      return platform::Errorf(
          "ninja.customFieldTypes.{}: expected TEXT, URL, CHECKBOX, NUMERIC or DECIMAL", name);
    }
    // Definitions are appended in the object's key order, which nlohmann::json keeps sorted by
    // default.
    state.field_definitions.push_back(FieldDefinition{name, known->second});
  }
  return {};
}

platform::Error ReadOrganization(const json& value, const std::string& where,
                                 Organization& organization) {
  JsonReader reader(value, where);
  reader.AllowOnly({"id", "name", "description", "userData", "nodeApprovalMode", "tags", "fields",
                    "locations", "policies", "settings", "customFields"});
  // Seeded organisations must carry their id, whereas a create request has its id assigned by the
  // service.
  reader.Require("id");
  reader.Require("name");
  reader.Read("id", organization.id);
  ReadOrganizationMembers(reader, organization);
  ReadLocations(reader, /*with_ids=*/true, organization.locations);
  ReadPolicies(reader, organization.policies);
  ReadSettings(reader, organization.settings);
  // Seeded values are taken as they are, whatever the field's type: old data can disagree.
  reader.ReadObject("customFields", organization.custom_fields);
  // Nulls are dropped so that an unset field has no entry, as in the service; whether each name is
  // defined is checked later by CheckReferences.
  for (auto it = organization.custom_fields.begin(); it != organization.custom_fields.end();) {
    it = it->is_null() ? organization.custom_fields.erase(it) : std::next(it);
  }
  return reader.error();
}

// Moves the query row out of `listing` so it never appears in the device listing, checks its
// members against `table`, and stamps deviceId with the device's id. A given deviceId must already
// match: device 12 with a row saying 13 is refused.
template <std::size_t N>
platform::Error ReadQueryRow(json& listing, std::string_view name, const std::string& where,
                             const Member (&table)[N], std::int64_t device_id, json& row) {
  const auto it = listing.find(name);
  // An absent row leaves `row` as it was and the listing unchanged.
  if (it == listing.end()) return {};
  json given = std::move(*it);
  listing.erase(it);
  // A null row is removed from the listing all the same and leaves `row` null, meaning the device
  // has none.
  if (given.is_null()) return {};
  const std::string row_where = fmt::format("{}.{}", where, name);
  if (auto error = CheckMembers(given, row_where, table)) return error;
  if (given.contains("deviceId") && given["deviceId"] != device_id) {
    return platform::Errorf("{}.deviceId: must be the device's id {}", row_where, device_id);
  }
  given["deviceId"] = device_id;
  row = std::move(given);
  return {};
}

platform::Error ReadDevice(const json& value, const std::string& where, Device& device) {
  if (!value.is_object()) return platform::Errorf("{}: expected an object", where);
  json listing = value;
  // Drop nulls: the service leaves unset members out.
  for (auto it = listing.begin(); it != listing.end();) {
    it = it->is_null() ? listing.erase(it) : std::next(it);
  }
  JsonReader reader(listing, where);
  reader.Require("id");
  reader.Require("organizationId");
  reader.Require("nodeClass");
  reader.Require("approvalStatus");
  reader.Read("id", device.id);
  reader.Read("organizationId", device.organization_id);
  reader.Read("locationId", device.location_id);
  reader.Read("nodeClass", device.node_class);
  // Returns before the query rows so that device.id, which they are stamped with, is known and has
  // been read as a whole number.
  if (reader.error()) return reader.error();
  if (auto error = ReadQueryRow(listing, "computerSystem", where, kComputerSystemMembers, device.id,
                                device.computer_system)) {
    return error;
  }
  if (auto error = ReadQueryRow(listing, "operatingSystem", where, kOperatingSystemMembers,
                                device.id, device.operating_system)) {
    return error;
  }
  // Runs after the query rows are removed, since kDeviceMembers does not list them.
  if (auto error = CheckMembers(listing, where, kDeviceMembers)) return error;
  // approvalStatus is present and a text by now, through Require and CheckMembers, so get meets no
  // other type here.
  const std::string status = listing["approvalStatus"].get<std::string>();
  if (std::find(kApprovalStatuses.begin(), kApprovalStatuses.end(), status) ==
      kApprovalStatuses.end()) {
    return platform::Errorf(
        "{}.approvalStatus: expected PENDING, STAGED, APPROVED or "
        "DECOMMISSIONED",
        where);
  }
  device.listing = std::move(listing);
  return {};
}

// Ids must be unique, custom fields defined, devices owned by a known organisation.
platform::Error CheckReferences(const State& state) {
  // Location ids must be unique across all organisations, matching the global numbering
  // NextLocationId gives new ones.
  std::set<std::int64_t> organization_ids;
  std::set<std::int64_t> location_ids;
  for (std::size_t i = 0; i < state.organizations.size(); ++i) {
    const Organization& organization = state.organizations[i];
    const std::string where = fmt::format("ninja.organizations[{}]", i);
    if (!organization_ids.insert(organization.id).second) {
      return platform::Errorf("{}.id: {} is used twice", where, organization.id);
    }
    for (const Location& location : organization.locations) {
      if (!location_ids.insert(location.id).second) {
        return platform::Errorf("{}.locations: location id {} is used twice", where, location.id);
      }
    }
    // Custom field names must be defined in customFieldTypes, which ReadFieldTypes has read by
    // now.
    for (const auto& [name, value] : organization.custom_fields.items()) {
      if (state.FindField(name) == nullptr) {
        return platform::Errorf("{}.customFields.{}: not in ninja.customFieldTypes", where, name);
      }
    }
  }
  std::set<std::int64_t> device_ids;
  for (std::size_t i = 0; i < state.devices.size(); ++i) {
    const Device& device = state.devices[i];
    if (!device_ids.insert(device.id).second) {
      return platform::Errorf("ninja.devices[{}].id: {} is used twice", i, device.id);
    }
    // A device's organisation must exist; all organisation ids were collected in the loop above
    // first.
    if (!organization_ids.contains(device.organization_id)) {
      return platform::Errorf("ninja.devices[{}].organizationId: no organization {}", i,
                              device.organization_id);
    }
  }
  return {};
}

}  // namespace

// Gives the scenario name of a type, and "" only for a value outside the five.
const char* FieldTypeName(FieldType type) {
  for (const auto& [name, value] : kFieldTypes) {
    if (value == type) return name.data();
  }
  return "";
}

platform::Result<State> LoadState(const json& document) {
  // A document that is not an object or lacks "ninja" fails here; a "ninja" value that is not an
  // object fails through the reader below.
  if (!document.is_object() || !document.contains("ninja")) {
    return {{}, platform::Error::New("the scenario has no \"ninja\" section")};
  }
  const json& section = document["ninja"];
  JsonReader reader(section, "ninja");
  reader.AllowOnly(
      {"clients", "customFieldTypes", "organizations", "devices", "latencyMs", "faults"});
  // An unknown member stops the load before any list is read.
  if (reader.error()) return {{}, reader.error()};
  State state;
  if (auto error = ReadList(section, "clients", ReadClient, state.clients)) return {{}, error};
  if (auto error = ReadFieldTypes(section, state)) return {{}, error};
  if (auto error = ReadList(section, "organizations", ReadOrganization, state.organizations)) {
    return {{}, error};
  }
  if (auto error = ReadList(section, "devices", ReadDevice, state.devices)) return {{}, error};
  // References are checked before sorting, so the indexes in its error texts follow the scenario's
  // order.
  if (auto error = CheckReferences(state)) return {{}, error};
  // Sorting gives the ascending id order that Page, FindDevice and new organisation ids rely on.
  std::sort(state.organizations.begin(), state.organizations.end(),
            [](const auto& a, const auto& b) { return a.id < b.id; });
  std::stable_sort(state.devices.begin(), state.devices.end(),
                   [](const auto& a, const auto& b) { return a.id < b.id; });
  return {std::move(state), {}};
}

// Organisations and devices come out in stored id order. Organisations use their detailed listing
// form plus customFields, and devices use their listing with their query rows put back.
json DumpState(const State& state) {
  json types = json::object();
  for (const FieldDefinition& field : state.field_definitions) {
    // Names come from FieldTypeName, so they are exactly those ReadFieldTypes accepts.
    types[field.name] = FieldTypeName(field.type);
  }
  json organizations = json::array();
  for (const Organization& organization : state.organizations) {
    json entry = OrganizationDetailedJson(organization);
    entry["customFields"] = organization.custom_fields;
    organizations.push_back(std::move(entry));
  }
  json devices = json::array();
  for (const Device& device : state.devices) {
    json entry = device.listing;
    if (!device.computer_system.is_null()) entry["computerSystem"] = device.computer_system;
    if (!device.operating_system.is_null()) entry["operatingSystem"] = device.operating_system;
    devices.push_back(std::move(entry));
  }
  return {{"customFieldTypes", types}, {"organizations", organizations}, {"devices", devices}};
}

}  // namespace sim::ninja
