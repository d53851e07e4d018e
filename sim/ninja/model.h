// The simulated NinjaRMM's data: what a scenario seeds and the API reads and changes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sim::ninja {

// An API client allowed to obtain tokens by the client-credentials grant.
struct OAuthClient {
  std::string id;
  std::string secret;
  std::vector<std::string> scopes;     // those it may ask for, e.g. "monitoring", "management"
  std::int64_t token_lifetime = 3600;  // seconds, announced as expires_in
};

// Kinds of organisation custom fields, by the values a write may give them.
enum class FieldType {
  kText,      // "TEXT": a text
  kUrl,       // "URL": a text starting with http:// or https://
  kCheckbox,  // "CHECKBOX": a boolean
  kNumeric,   // "NUMERIC": a whole number
  kDecimal,   // "DECIMAL": any number
};

struct FieldDefinition {
  std::string name;
  FieldType type = FieldType::kText;
};

// Unset optional members are left out of the service's answers.
struct Location {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> description;
  nlohmann::json user_data;  // an object, or null when unset
  std::vector<std::string> tags;
  nlohmann::json fields;  // an object, or null when unset
};

struct PolicyItem {
  std::int64_t node_role_id = 0;
  std::int64_t policy_id = 0;
};

struct Organization {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  nlohmann::json user_data;  // an object, or null when unset
  std::string node_approval_mode = "AUTOMATIC";
  std::vector<std::string> tags;
  // The "fields" member of listings. The service keeps it apart from the custom fields below.
  nlohmann::json fields = nlohmann::json::object();
  std::vector<Location> locations;
  std::vector<PolicyItem> policies;
  nlohmann::json settings =
      nlohmann::json::object();  // name -> {product, enabled, targets, options}
  // Custom-field values by name; a field never set (or cleared) has no entry.
  nlohmann::json custom_fields = nlohmann::json::object();
};

struct Device {
  std::int64_t id = 0;
  std::int64_t organization_id = 0;
  std::int64_t location_id = 0;  // 0 when the device has none
  std::string node_class;
  // The device exactly as the organisation's device listing shows it (unset members absent).
  nlohmann::json listing;
  // Its rows of the computer-systems and operating-systems queries; null when it has none.
  nlohmann::json computer_system;
  nlohmann::json operating_system;
};

// Organisations and devices are kept in ascending id order, the order the service lists them.
struct State {
  std::vector<OAuthClient> clients;
  std::vector<FieldDefinition> field_definitions;
  std::vector<Organization> organizations;
  std::vector<Device> devices;

  Organization* FindOrganization(std::int64_t id);
  const Organization* FindOrganization(std::int64_t id) const;
  const Device* FindDevice(std::int64_t id) const;
  const FieldDefinition* FindField(const std::string& name) const;
};

}  // namespace sim::ninja
