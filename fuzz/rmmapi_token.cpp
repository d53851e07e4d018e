// The token endpoint's answer.
#include "fuzz/fuzz_support.h"
#include "platform/json.h"
#include "rmmapi/login.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rmmapi::authResponse answer;
  const platform::Error error = platform::json::Decode(fuzz::AsText(data, size), answer);
  fuzz::Require(error.ok() || !error.text().empty(), "a failure has a text");
  return 0;
}
