#include "sim/common/scenario_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace sim {
namespace {

// Line and column, both from 1, of byte `offset` of `text`; columns count characters, not
// UTF-8 bytes.
std::pair<std::size_t, std::size_t> PlaceOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t newline = before.rfind('\n');
  const std::string_view line = before.substr(newline == std::string_view::npos ? 0 : newline + 1);
  const auto continuation = std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
  });
  return {1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
          1 + line.size() - static_cast<std::size_t>(continuation)};
}

// The library's reason without its tag and its own position, e.g. "syntax error while parsing
// object key - unexpected '}'; expected string literal".
std::string_view Reason(std::string_view what) {
  if (const std::size_t column = what.find(", column "); column != std::string_view::npos) {
    if (const std::size_t colon = what.find(": ", column); colon != std::string_view::npos) {
      return what.substr(colon + 2);
    }
  }
  if (const std::size_t tag_end = what.find("] "); tag_end != std::string_view::npos) {
    what.remove_prefix(tag_end + 2);
  }
  return what;
}

}  // namespace

platform::Result<nlohmann::json> ReadScenarioFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {{}, platform::Errorf("{}: cannot open the scenario file", path)};
  std::stringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  try {
    return {nlohmann::json::parse(text), {}};
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte counts the bytes read, the offending one included. The library's own column is 0
    // when that byte is a line feed; point just after the last character of the line instead.
    const auto [line, column] = PlaceOf(text, e.byte == 0 ? 0 : e.byte - 1);
    return {{},
            platform::Errorf("{}: parse error at line {}, column {}: {}", path, line, column,
                             Reason(e.what()))};
  }
}

}  // namespace sim
