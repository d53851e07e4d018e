/*
 * Organisation requests: each builds a path and sends the given record as the body where there is
 * one. Any answer is decoded into the returned Result, beside request's error.
 */
#include "rmmapi/organizations.h"

#include <fmt/format.h>

#include <string>

#include "platform/url.h"
#include "rmmapi/vars.h"

namespace rmmapi {

platform::Result<std::optional<std::vector<OrganizationDetailed>>> ListOrganizationsDetailed() {
  platform::Result<std::optional<std::vector<OrganizationDetailed>>> result;
  result.error = request("GET", "organizations-detailed", kNoBody, &result.value);
  return result;
}

platform::Result<OrganizationDetailed> CreateOrganization(
    int64_t templateOrganizationID, const OrganizationDetailed& organization) {
  std::string path = "organizations";
  // Template id 0 means no query string; 42 gives "organizations?templateOrganizationId=42".
  if (templateOrganizationID != 0) {
    path += '?';
    path += platform::url::EncodeForm(
        {{"templateOrganizationId", fmt::format("{}", templateOrganizationID)}});
  }
  platform::Result<OrganizationDetailed> result;
  result.error = request("POST", path, organization, &result.value);
  return result;
}

platform::Error UpdateOrganization(Organization organization) {
  // Checked before any request, so nothing is sent.
  if (organization.ID == 0) return platform::Error::New("organization ID required");
  const std::string path = fmt::format("organization/{}", organization.ID);
  // The path names the organisation; "id" is omitted from the body once cleared.
  organization.ID = 0;
  // `organization` is a by-value copy, so clearing its ID never changes the caller's record.
  return request("PATCH", path, organization);
}

}  // namespace rmmapi
