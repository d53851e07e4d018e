// Location operations.
#pragma once

#include <cstdint>

#include "platform/error.h"
#include "rmmapi/records.h"

namespace rmmapi {

// PATCH organization/<organizationID>/locations/<locationID> with the non-empty fields of
// `location`; the path alone names the location. Errors are request's, unchanged.
[[nodiscard]] platform::Error UpdateLocation(int64_t organizationID, int64_t locationID,
                                             const Location& location);

}  // namespace rmmapi
