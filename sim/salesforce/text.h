// Small text helpers shared by the simulator's parts.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace sim::salesforce {

inline char LowerAscii(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Salesforce matches API names, keywords and most text values without regard to ASCII case.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

inline std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

// Escapes text for an XML element or attribute.
std::string XmlEscape(std::string_view text);

// Length in characters of UTF-8 text (continuation bytes are not counted).
std::size_t Utf8Length(std::string_view text);

}  // namespace sim::salesforce
