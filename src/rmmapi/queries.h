// The device queries: hardware and operating system rows, first page only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error.h"
#include "rmmapi/records.h"

namespace rmmapi {

// GET queries/computer-systems?df=<filter>&pageSize=<n>; an empty filter and a page size of 0 are
// left out of the query, whose "?" is always there. Errors are request's, unchanged.
platform::Result<ComputerSystemReport> QueryComputerSystems(std::string_view deviceFilter,
                                                            int64_t pageSize);

// The same for queries/operating-systems.
platform::Result<OperatingSystemReport> QueryOperatingSystems(std::string_view deviceFilter,
                                                              int64_t pageSize);

}  // namespace rmmapi
