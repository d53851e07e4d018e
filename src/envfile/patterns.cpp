#include "envfile/patterns.h"

#include <vector>

namespace envfile::detail {

namespace {

RE2::Options byteOptions() {
  // Matching byte by byte gives the same results as UTF-8 matching on valid text (every
  // pattern is ASCII), and unlike it still lets "." match bytes that are not valid UTF-8.
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}

}  // namespace

const Patterns& patterns() {
  static const RE2::Options options = byteOptions();
  static const Patterns compiled{
      RE2(R"re(^\s*(?:export\s+)?(.*?)\s*$)re", options),
      RE2(R"re(\A'(.*)'\z)re", options),
      RE2(R"re(\A"(.*)"\z)re", options),
      RE2(R"re(\\.)re", options),
      RE2(R"re(\\([^$]))re", options),
      RE2(R"re((\\)?(\$)(\()?\{?([A-Z0-9_]+)?\}?)re", options),
  };
  return compiled;
}

std::string replaceEach(std::string_view text, const RE2& pattern,
                        const std::function<std::string(Groups)>& replacement) {
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(pattern.NumberOfCapturingGroups()) +
                                       1);
  const re2::StringPiece input(text.data(), text.size());
  std::string out;
  std::size_t pos = 0;
  while (pos <= input.size() && pattern.Match(input, pos, input.size(), RE2::UNANCHORED,
                                              groups.data(), static_cast<int>(groups.size()))) {
    const auto start = static_cast<std::size_t>(groups[0].data() - input.data());
    out.append(text.substr(pos, start - pos));
    out += replacement(groups.data());
    pos = start + groups[0].size();
    if (groups[0].empty()) {
      // An empty match must not stall the scan; the byte after it is kept as it is.
      if (pos < text.size()) out += text[pos];
      ++pos;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace envfile::detail
