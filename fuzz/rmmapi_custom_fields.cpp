// An organisation's custom fields: decoded, every entry read as text, and encoded again.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/json.h"
#include "rmmapi/custom_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rmmapi::CustomFields fields;
  if (platform::json::Decode(fuzz::AsText(data, size), fields)) return 0;
  if (const auto* entries = fields.entries()) {
    for (const auto& [name, value] : *entries) (void)fields.StringField(name);
  }
  const auto [text, encodeError] = platform::json::Encode(fields);
  // Infinities (from numbers too large for a double) cannot be written back; all else can.
  if (encodeError) return 0;
  rmmapi::CustomFields again;
  fuzz::Require(!platform::json::Decode(text, again), "encoded custom fields decode");
  fuzz::Require(again == fields, "custom fields survive encoding and decoding");
  return 0;
}
