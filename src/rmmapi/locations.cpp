/*
 * Updates one location with a PATCH whose path names both the organisation and the location,
 * sending `location` as the body.
 */
#include "rmmapi/locations.h"

#include <fmt/format.h>

#include "rmmapi/vars.h"

namespace rmmapi {

platform::Error UpdateLocation(int64_t organizationID, int64_t locationID,
                               const Location& location) {
  return request("PATCH", fmt::format("organization/{}/locations/{}", organizationID, locationID),
                 location);
}

}  // namespace rmmapi
