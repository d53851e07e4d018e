#include "utils/bool.h"

#include <string>
#include <string_view>

namespace utils {

namespace {

// ASCII lower-casing is enough: no other character lower-cases to a letter of "1", "t", "true".
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool Bool(const platform::json::Value& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_string()) return false;
  const std::string lowered = asciiLower(value.get_ref<const std::string&>());
  return lowered == "1" || lowered == "t" || lowered == "true";
}

}  // namespace utils
