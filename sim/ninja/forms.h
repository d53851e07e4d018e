// The JSON forms of organisations and locations, both ways: as the service answers them and as
// scenarios and request bodies give them. Readers check types and values and leave members
// that are absent or null as they were, which is what a partial update needs.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "sim/ninja/json_reader.h"
#include "sim/ninja/model.h"

namespace sim::ninja {

// {id, name, address, description, userData, tags, fields}, unset members left out.
nlohmann::json LocationJson(const Location& location);
// {id, name, description, userData, nodeApprovalMode, tags, fields}
nlohmann::json OrganizationJson(const Organization& organization);
// OrganizationJson plus locations, policies and settings.
nlohmann::json OrganizationDetailedJson(const Organization& organization);

// name (not empty), address, description, userData, tags, fields.
void ReadLocationMembers(JsonReader& reader, Location& location);
// name (not empty), description, userData, nodeApprovalMode (AUTOMATIC, MANUAL or REJECT), tags,
// fields.
void ReadOrganizationMembers(JsonReader& reader, Organization& organization);
// "locations": a list of location objects; `with_ids` reads their "id" too (scenarios), else
// ids are left 0 for the caller to assign.
void ReadLocations(JsonReader& reader, bool with_ids, std::vector<Location>& locations);
// "policies": a list of {nodeRoleId, policyId}.
void ReadPolicies(JsonReader& reader, std::vector<PolicyItem>& policies);
// "settings": an object of {product, enabled, targets, options}.
void ReadSettings(JsonReader& reader, nlohmann::json& settings);

}  // namespace sim::ninja
