// Organisation, custom-field and location operations of the service.
#include <algorithm>

#include "sim/ninja/forms.h"
#include "sim/ninja/json_reader.h"
#include "sim/ninja/request_parts.h"
#include "sim/ninja/service.h"

namespace sim::ninja {
namespace {

using nlohmann::json;

// Pages by id, not by position: it keeps organisations whose id exceeds `after` and stops at
// page_size, so with the ascending order State keeps it continues a previous page. With ids 1, 2,
// 5, after=2 and pageSize=1 the page is [5].
template <class ToJson>
std::optional<json> Page(const std::vector<Organization>& organizations, const Request& request,
                         ToJson to_json) {
  const auto query = ReadQuery(request);
  const auto paging = query ? ReadPaging(*query) : std::nullopt;
  // A query that fails to decode and bad paging values both end here, and the callers answer them
  // with Invalid().
  if (!paging) return std::nullopt;
  json page = json::array();
  for (const Organization& organization : organizations) {
    if (page.size() == paging->page_size) break;
    if (organization.id > paging->after) page.push_back(to_json(organization));
  }
  return page;
}

bool FitsType(const json& value, FieldType type) {
  switch (type) {
    case FieldType::kText:
      return value.is_string();
    case FieldType::kUrl:
      return value.is_string() && (value.get<std::string>().starts_with("http://") ||
                                   value.get<std::string>().starts_with("https://"));
    case FieldType::kCheckbox:
      return value.is_boolean();
    case FieldType::kNumeric:
      return value.is_number_integer();
    case FieldType::kDecimal:
      return value.is_number();
  }
  return false;
}

// Location ids are numbered across all organisations, one past the largest in use: with locations
// 4 and 9 in two organisations it gives 10, and 1 when there are none.
std::int64_t NextLocationId(const State& state) {
  std::int64_t last = 0;
  for (const Organization& organization : state.organizations) {
    for (const Location& location : organization.locations) last = std::max(last, location.id);
  }
  return last + 1;
}

}  // namespace

Response Service::ListOrganizationsDetailed(const Request& request, const Ids&) {
  const auto page = Page(state_.organizations, request, OrganizationDetailedJson);
  return page ? JsonResponse(200, *page) : Invalid();
}

Response Service::ListOrganizations(const Request& request, const Ids&) {
  const auto page = Page(state_.organizations, request, OrganizationJson);
  return page ? JsonResponse(200, *page) : Invalid();
}

Response Service::GetOrganization(const Request&, const Ids& ids) {
  const Organization* organization = state_.FindOrganization(ids[0]);
  if (organization == nullptr) return OrganizationNotFound();
  return JsonResponse(200, OrganizationDetailedJson(*organization));
}

Response Service::CreateOrganization(const Request& request, const Ids&) {
  const auto query = ReadQuery(request);
  const auto body = ReadJsonBody(request);
  if (!query || !body) return Invalid();
  const Organization* template_organization = nullptr;
  // An unparsable template id is refused with 400 and an unknown one answers as organisation not
  // found, both before the body is read.
  if (const auto it = query->find("templateOrganizationId"); it != query->end()) {
    const auto template_id = ParseId(it->second);
    if (!template_id) return Invalid();
    template_organization = state_.FindOrganization(*template_id);
    if (template_organization == nullptr) return OrganizationNotFound();
  }

  Organization created;
  JsonReader reader(*body, "body");
  reader.AllowOnly({"id", "name", "description", "userData", "nodeApprovalMode", "tags", "fields",
                    "locations", "policies", "settings"});
  reader.Require("name");
  // Only these four members come from the template, and they are set before reading so body
  // members override them; name, description, userData, tags and fields come only from the body.
  if (template_organization != nullptr) {
    // What the body leaves out comes from the template.
    created.node_approval_mode = template_organization->node_approval_mode;
    created.locations = template_organization->locations;
    created.policies = template_organization->policies;
    created.settings = template_organization->settings;
  }
  ReadOrganizationMembers(reader, created);
  ReadLocations(reader, /*with_ids=*/false, created.locations);
  ReadPolicies(reader, created.policies);
  ReadSettings(reader, created.settings);
  // The error is tested once after all reads; on failure `created` is simply dropped, so the state
  // is unchanged.
  if (reader.error()) return Invalid();

  // One past the last organisation's id, which is the largest while organisations stay in
  // ascending order; pushing to the back keeps that order.
  created.id = state_.organizations.empty() ? 1 : state_.organizations.back().id + 1;
  std::int64_t location_id = NextLocationId(state_);
  // Locations from the body or the template get fresh ids in turn, e.g. 10, 11, 12 when
  // NextLocationId gives 10.
  for (Location& location : created.locations) location.id = location_id++;
  state_.organizations.push_back(created);
  return JsonResponse(200, OrganizationDetailedJson(created));
}

Response Service::UpdateOrganization(const Request& request, const Ids& ids) {
  Organization* organization = state_.FindOrganization(ids[0]);
  if (organization == nullptr) return OrganizationNotFound();
  const auto body = ReadJsonBody(request);
  if (!body) return Invalid();
  // Reads into a copy and commits only when the whole body has checked out, so a bad body changes
  // nothing; "id" is allowed below but never read.
  Organization updated = *organization;
  JsonReader reader(*body, "body");
  reader.AllowOnly({"id", "name", "description", "userData", "nodeApprovalMode", "tags", "fields"});
  ReadOrganizationMembers(reader, updated);
  if (reader.error()) return Invalid();
  *organization = std::move(updated);
  return Response{204, "", "", {}};
}

Response Service::GetCustomFields(const Request&, const Ids& ids) {
  const Organization* organization = state_.FindOrganization(ids[0]);
  if (organization == nullptr) return OrganizationNotFound();
  json fields = json::object();
  // Every defined field is listed, null when unset, then update overlays the stored values: with
  // fields a and b defined and only b=5 stored the answer is {"a": null, "b": 5}.
  for (const FieldDefinition& field : state_.field_definitions) fields[field.name] = nullptr;
  fields.update(organization->custom_fields);
  return JsonResponse(200, fields);
}

Response Service::SetCustomFields(const Request& request, const Ids& ids) {
  Organization* organization = state_.FindOrganization(ids[0]);
  if (organization == nullptr) return OrganizationNotFound();
  const auto body = ReadJsonBody(request);
  if (!body || !body->is_object()) return Invalid();
  // The first pass checks every name and value before the second writes any, so one bad entry
  // refuses the whole body with nothing changed.
  for (const auto& [name, value] : body->items()) {
    const FieldDefinition* field = state_.FindField(name);
    if (field == nullptr || (!value.is_null() && !FitsType(value, field->type))) return Invalid();
  }
  for (const auto& [name, value] : body->items()) {
    if (value.is_null()) {
      // Null clears the field by removing its entry, keeping custom_fields free of entries for
      // unset fields.
      organization->custom_fields.erase(name);
    } else {
      organization->custom_fields[name] = value;
    }
  }
  return Response{204, "", "", {}};
}

Response Service::ListLocations(const Request&, const Ids& ids) {
  const Organization* organization = state_.FindOrganization(ids[0]);
  if (organization == nullptr) return OrganizationNotFound();
  json locations = json::array();
  for (const Location& location : organization->locations) {
    locations.push_back(LocationJson(location));
  }
  return JsonResponse(200, locations);
}

Response Service::UpdateLocation(const Request& request, const Ids& ids) {
  Organization* organization = state_.FindOrganization(ids[0]);
  if (organization == nullptr) return OrganizationNotFound();
  // Only the path's organisation is searched, so a location of another organisation answers
  // LOCATION_NOT_FOUND.
  const auto location = std::find_if(organization->locations.begin(), organization->locations.end(),
                                     [&ids](const Location& l) { return l.id == ids[1]; });
  if (location == organization->locations.end()) return Failure(404, "LOCATION_NOT_FOUND");
  const auto body = ReadJsonBody(request);
  if (!body) return Invalid();
  Location updated = *location;
  JsonReader reader(*body, "body");
  // The path names the location; ids in the body are ignored.
  reader.AllowOnly(
      {"id", "name", "address", "description", "userData", "tags", "fields", "organizationId"});
  ReadLocationMembers(reader, updated);
  if (reader.error()) return Invalid();
  *location = std::move(updated);
  // Unlike the organisation update, this answers 200 with the location as stored after the change.
  return JsonResponse(200, LocationJson(*location));
}

}  // namespace sim::ninja
