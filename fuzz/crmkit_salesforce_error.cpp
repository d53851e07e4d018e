// Salesforce error answers: a REST error list, a SOAP fault or anything else. The first two
// bytes choose the status code, the rest is the body.
#include <cstring>

#include "crmkit/errorHelpers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint16_t code = 0;
  std::memcpy(&code, data, sizeof code);
  const platform::Error error =
      crmkit::ParseSalesforceError(code, fuzz::AsText(data + 2, size - 2));
  fuzz::Require(!error.ok(), "an error answer is never a success");
  const auto* payload = error.As<crmkit::SalesforceError>();
  fuzz::Require(payload != nullptr, "the error carries a SalesforceError");
  fuzz::Require(payload->HttpCode == code, "the status code is kept");
  fuzz::Require(payload->Error() == error.text(), "the error's text is the message");
  return 0;
}
