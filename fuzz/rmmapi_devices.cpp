// The device list answer: decoded, its times printed and encoded as the device pass uses them.
#include <fmt/format.h>

#include <optional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/json.h"
#include "rmmapi/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<std::vector<rmmapi::Device>> devices;
  (void)platform::json::Decode(fuzz::AsText(data, size), devices);
  if (!devices) return 0;
  for (const rmmapi::Device& device : *devices) {
    for (const rmmapi::Time& time : {device.Created, device.LastContact, device.LastUpdate,
                                     device.Maintenance.Start, device.Maintenance.End}) {
      (void)fmt::format("{}", time);
      (void)time.MarshalJSON();
    }
    (void)device.Fields.StringField("salesforce");
    (void)platform::json::Encode(device);
  }
  return 0;
}
