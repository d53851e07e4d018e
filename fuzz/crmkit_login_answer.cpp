// The SOAP login answer, and the instance URL taken from its server URL.
#include "crmkit/force.h"
#include "crmkit/loginAnswer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [answer, error] = crmkit::decodeLoginAnswer(fuzz::AsText(data, size));
  if (error) return 0;
  (void)crmkit::parseHost(answer.ServerURL);
  return 0;
}
