/*
 * Lists an organisation's devices with one GET, decoding into the result's value and keeping
 * request's error beside whatever was decoded.
 */
#include "rmmapi/devices.h"

#include <fmt/format.h>

#include "rmmapi/vars.h"

namespace rmmapi {

platform::Result<std::optional<std::vector<Device>>> ListOrganizationDevices(
    int64_t organizationID) {
  platform::Result<std::optional<std::vector<Device>>> result;
  result.error = request("GET", fmt::format("organization/{}/devices", organizationID), kNoBody,
                         &result.value);
  return result;
}

}  // namespace rmmapi
