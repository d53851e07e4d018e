// Log lines with arbitrary messages, keys and values. Input: level and style bytes at the end,
// then message, key, value, key, value... as backslash-separated strings ("\\" is a backslash).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/log.h"

namespace {

using platform::log::Level;
using platform::log::Style;

bool Has(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
}

// The line without its escape sequences ("ESC [ ... m").
std::string Unstyled(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find('m', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Level level =
      input.PickValueInArray({Level::Debug, Level::Info, Level::Warn, Level::Error, Level::Fatal});
  const Style style = input.PickValueInArray({Style::kNone, Style::kBasic, Style::k256});
  const std::string message = input.ConsumeRandomLengthString();
  std::vector<std::string> keys;
  std::vector<platform::log::Field> fields;
  while (input.remaining_bytes() > 0 && keys.size() < 16) {
    keys.push_back(input.ConsumeRandomLengthString());
    fields.emplace_back("", input.ConsumeRandomLengthString());
  }
  for (std::size_t i = 0; i < keys.size(); ++i) fields[i].key = keys[i];

  platform::log::Line line;
  line.level = level;
  line.message = message;
  line.fields = fields;
  const std::string plain = platform::log::FormatLine(line, Style::kNone);
  fuzz::Require(!plain.empty() && plain.back() == '\n', "a line ends with a line feed");

  const bool rawTextHasEscapes =
      Has(message, '\x1b') ||
      std::any_of(keys.begin(), keys.end(), [](const std::string& k) { return Has(k, '\x1b'); });
  if (!rawTextHasEscapes) {
    fuzz::Require(Unstyled(platform::log::FormatLine(line, style)) == plain,
                  "styling changes no character");
  }

  const bool rawTextHasLineFeeds =
      Has(message, '\n') ||
      std::any_of(keys.begin(), keys.end(), [](const std::string& k) { return Has(k, '\n'); });
  const bool valueHasLineFeed = std::any_of(fields.begin(), fields.end(), [](const auto& f) {
    return !f.key.empty() && Has(f.value, '\n');
  });
  if (!rawTextHasLineFeeds && !valueHasLineFeed) {
    fuzz::Require(std::count(plain.begin(), plain.end(), '\n') == 1,
                  "single-line values keep the record on one line");
  }
  return 0;
}
