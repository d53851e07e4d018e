// Device operations.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "rmmapi/records.h"

namespace rmmapi {

// GET organization/<organizationID>/devices. With an error it returns what was decoded: nothing
// after a failed request, the devices read so far after a decoding failure.
platform::Result<std::optional<std::vector<Device>>> ListOrganizationDevices(
    int64_t organizationID);

}  // namespace rmmapi
