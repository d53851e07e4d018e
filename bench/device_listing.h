// Answers of the NinjaRMM API as the job receives them, built in memory for the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The body of GET /v2/organization/{id}/devices holding `count` devices shaped like a real
// fleet's listing; the same count always gives the same text.
std::string DeviceListing(std::size_t count);

// The body of one computer-systems or operating-systems query page with a single row.
std::string ComputerSystemPage();
std::string OperatingSystemPage();

}  // namespace bench
