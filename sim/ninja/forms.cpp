/*
 * Converts between the JSON bodies of the organization and location endpoints and the
 * Organization, Location and PolicyItem records. The Read functions drive a JsonReader over one
 * object: AllowOnly and Require set the accepted and mandatory members, Read and ReadObject copy
 * members in, and Fail records an error the caller collects through error(). Nested items get
 * their own reader, whose path is built from the parent's Where, and the first nested error is
 * passed up. The Json functions turn records back into answer bodies.
 */
#include "sim/ninja/forms.h"

#include <algorithm>
#include <array>

namespace sim::ninja {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> kApprovalModes = {"AUTOMATIC", "MANUAL", "REJECT"};

// name is assigned only at the end, so an absent or empty name leaves the current one unchanged;
// an empty one also fails.
void ReadName(JsonReader& reader, std::string& name) {
  std::string value;
  if (!reader.Read("name", value)) return;
  if (value.empty()) return reader.Fail("name", "must not be empty");
  name = std::move(value);
}

template <class Item>
void ReadEach(JsonReader& reader, std::string_view name, std::vector<Item>& items,
              void read(JsonReader&, Item&)) {
  const json* list = reader.Find(name);
  if (list == nullptr) return;
  if (!list->is_array()) return reader.Fail(name, "expected a list");
  // Items are gathered apart and moved in only after all of them read, so the first failing item
  // stops the loop and leaves `items` as it was.
  std::vector<Item> read_items;
  for (std::size_t i = 0; i < list->size(); ++i) {
    // Each item reports under the parent's path plus its index, the third location under "[2]".
    JsonReader item_reader((*list)[i], fmt::format("{}[{}]", reader.Where(name), i));
    Item item;
    read(item_reader, item);
    if (item_reader.error()) return reader.Fail(item_reader.error());
    read_items.push_back(std::move(item));
  }
  items = std::move(read_items);
}

void ReadPolicy(JsonReader& reader, PolicyItem& policy) {
  reader.AllowOnly({"nodeRoleId", "policyId"});
  reader.Require("nodeRoleId");
  reader.Require("policyId");
  reader.Read("nodeRoleId", policy.node_role_id);
  reader.Read("policyId", policy.policy_id);
}

void ReadSetting(JsonReader& reader, json& setting) {
  reader.AllowOnly({"product", "enabled", "targets", "options"});
  std::string product;
  bool enabled = false;
  std::vector<std::string> targets;
  // Left-out members keep these defaults, so {"product": "x"} still yields enabled false, empty
  // targets and an empty options object.
  json options = json::object();
  reader.Read("product", product);
  reader.Read("enabled", enabled);
  reader.Read("targets", targets);
  reader.ReadObject("options", options);
  setting = {
      {"product", product}, {"enabled", enabled}, {"targets", targets}, {"options", options}};
}

void ReadSeededLocation(JsonReader& reader, Location& location) {
  reader.AllowOnly({"id", "name", "address", "description", "userData", "tags", "fields"});
  // Seed data must bring its own id; the creation reader below never reads one.
  reader.Require("id");
  reader.Require("name");
  reader.Read("id", location.id);
  ReadLocationMembers(reader, location);
}

// Ids and the owner in a creation body are the service's to set, so they are accepted and
// ignored.
void ReadCreatedLocation(JsonReader& reader, Location& location) {
  reader.AllowOnly(
      {"id", "name", "address", "description", "userData", "tags", "fields", "organizationId"});
  reader.Require("name");
  ReadLocationMembers(reader, location);
}

}  // namespace

json LocationJson(const Location& location) {
  json out = {{"id", location.id}, {"name", location.name}};
  if (location.address) out["address"] = *location.address;
  if (location.description) out["description"] = *location.description;
  // A location's user data and fields are omitted when null and its tags when empty, whereas
  // OrganizationJson always writes tags and fields.
  if (!location.user_data.is_null()) out["userData"] = location.user_data;
  if (!location.tags.empty()) out["tags"] = location.tags;
  if (!location.fields.is_null()) out["fields"] = location.fields;
  return out;
}

json OrganizationJson(const Organization& organization) {
  json out = {{"id", organization.id},
              {"name", organization.name},
              {"nodeApprovalMode", organization.node_approval_mode},
              {"tags", organization.tags},
              {"fields", organization.fields}};
  if (organization.description) out["description"] = *organization.description;
  if (!organization.user_data.is_null()) out["userData"] = organization.user_data;
  return out;
}

json OrganizationDetailedJson(const Organization& organization) {
  json out = OrganizationJson(organization);
  // locations and policies are always present, as empty arrays when the organization has none.
  out["locations"] = json::array();
  for (const Location& location : organization.locations) {
    out["locations"].push_back(LocationJson(location));
  }
  out["policies"] = json::array();
  for (const PolicyItem& policy : organization.policies) {
    out["policies"].push_back(
        {{"nodeRoleId", policy.node_role_id}, {"policyId", policy.policy_id}});
  }
  out["settings"] = organization.settings;
  return out;
}

void ReadLocationMembers(JsonReader& reader, Location& location) {
  ReadName(reader, location.name);
  reader.Read("address", location.address);
  reader.Read("description", location.description);
  reader.ReadObject("userData", location.user_data);
  reader.Read("tags", location.tags);
  reader.ReadObject("fields", location.fields);
}

void ReadOrganizationMembers(JsonReader& reader, Organization& organization) {
  ReadName(reader, organization.name);
  reader.Read("description", organization.description);
  reader.ReadObject("userData", organization.user_data);
  reader.Read("tags", organization.tags);
  reader.ReadObject("fields", organization.fields);
  std::string mode;
  if (reader.Read("nodeApprovalMode", mode)) {
    // The comparison is exact, so "manual" fails; node_approval_mode changes only for one of the
    // three values.
    if (std::find(kApprovalModes.begin(), kApprovalModes.end(), mode) == kApprovalModes.end()) {
      return reader.Fail("nodeApprovalMode", "must be AUTOMATIC, MANUAL or REJECT");
    }
    organization.node_approval_mode = mode;
  }
}

void ReadLocations(JsonReader& reader, bool with_ids, std::vector<Location>& locations) {
  // with_ids picks the seed reader, which requires an id, over the creation reader.
  ReadEach<Location>(reader, "locations", locations,
                     with_ids ? ReadSeededLocation : ReadCreatedLocation);
}

void ReadPolicies(JsonReader& reader, std::vector<PolicyItem>& policies) {
  ReadEach<PolicyItem>(reader, "policies", policies, ReadPolicy);
}

void ReadSettings(JsonReader& reader, json& settings) {
  json given;
  if (!reader.ReadObject("settings", given)) return;
  json read = json::object();
  // Each member of the settings object is one setting, read under the settings path followed by
  // "." and the member's name.
  for (const auto& [name, value] : given.items()) {
    JsonReader setting_reader(value, fmt::format("{}.{}", reader.Where("settings"), name));
    ReadSetting(setting_reader, read[name]);
    if (setting_reader.error()) return reader.Fail(setting_reader.error());
  }
  // The whole object is replaced, so settings absent from the body are dropped; a failing setting
  // leaves it unchanged.
  settings = std::move(read);
}

}  // namespace sim::ninja
