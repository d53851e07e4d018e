// The operating-systems query answer: decoded, its rows' times printed, encoded again.
#include <fmt/format.h>

#include "fuzz/fuzz_support.h"
#include "platform/json.h"
#include "rmmapi/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rmmapi::OperatingSystemReport report;
  (void)platform::json::Decode(fuzz::AsText(data, size), report);
  (void)fmt::format("{}", report.Cursor.Expires);
  if (report.Results) {
    for (const rmmapi::OperatingSystem& row : *report.Results) {
      (void)fmt::format("{} {}", row.LastBootTime, row.Timestamp);
    }
  }
  (void)platform::json::Encode(report);
  return 0;
}
