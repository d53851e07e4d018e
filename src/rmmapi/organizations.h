// Organisation operations. Each makes one API request; its errors are request's, unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "rmmapi/records.h"

namespace rmmapi {

// GET organizations-detailed. An answer of null gives an absent list.
platform::Result<std::optional<std::vector<OrganizationDetailed>>> ListOrganizationsDetailed();

// POST organizations, with "?templateOrganizationId=<id>" when the template id is not 0, sending
// `organization` (its empty fields left out). Returns the organisation as the service answered.
platform::Result<OrganizationDetailed> CreateOrganization(int64_t templateOrganizationID,
                                                          const OrganizationDetailed& organization);

// PATCH organization/<ID> with the other non-empty fields of `organization`. An ID of 0 fails with
// "organization ID required" and sends nothing.
[[nodiscard]] platform::Error UpdateOrganization(Organization organization);

}  // namespace rmmapi
