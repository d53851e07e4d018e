// Environment files as read at start-up from the working directory.
#include <sstream>
#include <string>

#include "envfile/envfile.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream stream{std::string(fuzz::AsText(data, size))};
  const auto [variables, error] = envfile::Parse(stream);
  fuzz::Require(error.ok() || !error.text().empty(), "a failure has a text");
  return 0;
}
