// The organisation list answer: decoded, read as the account pass reads it, and encoded again
// as an update would be.
#include <optional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/json.h"
#include "rmmapi/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<std::vector<rmmapi::OrganizationDetailed>> organizations;
  (void)platform::json::Decode(fuzz::AsText(data, size), organizations);
  if (!organizations) return 0;
  for (const rmmapi::OrganizationDetailed& organization : *organizations) {
    (void)organization.Fields.StringField("salesforce");
    (void)platform::json::Encode(static_cast<const rmmapi::Organization&>(organization));
    (void)platform::json::Encode(organization);
  }
  return 0;
}
