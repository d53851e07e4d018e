// One query page: decoded, and its records read as the account reads do.
#include "crmkit/sobject.h"
#include "fuzz/fuzz_support.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  crmkit::QueryResult page;
  (void)platform::json::Decode(fuzz::AsText(data, size), page);
  for (const crmkit::SObject& record : page.Records) {
    (void)record.Type();
    (void)record.AttributesField();
    (void)record.StringField("Id");
    (void)record.InterfaceField("Name");
    (void)record.makeCopy();
  }
  return 0;
}
