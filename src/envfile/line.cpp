/*
 * Turns one raw line into a name and a value. parseLine strips comments with removeComments,
 * splits at the first "=" or ":", reduces the name with the key pattern, and hands the rest to
 * parseValue. parseValue trims the value and then treats it by its quoting: single-quoted text is
 * kept as written, double-quoted text is unescaped and then expanded, and unquoted text is only
 * expanded. Expansion reads only the `earlier` map passed in, so a variable is visible only to
 * lines parsed after it. All regular expressions come from patterns(), and each replaceEach
 * callback receives the whole match as group 0.
 */
#include "envfile/line.h"

#include <algorithm>
#include <vector>

#include "envfile/patterns.h"
#include "envfile/space.h"

namespace envfile::detail {

namespace {

std::vector<std::string_view> splitAtHashes(std::string_view line) {
  std::vector<std::string_view> segments;
  // Each "#" ends a segment and is consumed. "a#b#" gives "a", "b" and a final empty segment, so n
  // hashes always give n + 1 segments.
  for (std::size_t hash = line.find('#'); hash != std::string_view::npos; hash = line.find('#')) {
    segments.push_back(line.substr(0, hash));
    line.remove_prefix(hash + 1);
  }
  segments.push_back(line);
  return segments;
}

bool togglesQuote(std::string_view segment) {
  return std::ranges::count(segment, '"') == 1 || std::ranges::count(segment, '\'') == 1;
}

// Drops each "#" outside quotes with the text after it; a "#" between an opening quote and its
// closing quote stays.
std::string removeComments(std::string_view line) {
  std::string out;
  bool quoted = false;
  bool keptAny = false;
  for (const std::string_view segment : splitAtHashes(line)) {
    bool keep = false;
    // A segment with exactly one double or exactly one single quote flips the quoted state. A
    // segment that closes a quote is kept, since it holds the end of the quoted text.
    if (togglesQuote(segment)) {
      keep = quoted;
      quoted = !quoted;
    }
    // The first segment is always kept, as is any segment that ends inside an open quote. Kept
    // segments are rejoined with the "#" that split them.
    if (!keptAny || quoted) keep = true;
    if (!keep) continue;
    if (keptAny) out += '#';
    out.append(segment);
    keptAny = true;
  }
  return out;
}

std::string parseName(std::string_view text) {
  std::string name(text);
  RE2::GlobalReplace(&name, patterns().key, R"(\1)");
  return name;
}

std::string unescapeDoubleQuoted(std::string_view text) {
  std::string out = replaceEach(text, patterns().escape, [](Groups groups) {
    const re2::StringPiece match = groups[0];
    // The callback turns the escapes for n and r into control characters. Every other escape match
    // is returned unchanged, for the unescape pass below, which replaces each of its matches by
    // the first group.
    if (match[1] == 'n') return std::string("\n");
    if (match[1] == 'r') return std::string("\r");
    return std::string(match);
  });
  RE2::GlobalReplace(&out, patterns().unescape, R"(\1)");
  return out;
}

}  // namespace

bool isIgnoredLine(std::string_view line) {
  const std::string_view trimmed = trimSpace(line);
  return trimmed.empty() || trimmed.front() == '#';
}

platform::Result<Entry> parseLine(std::string_view line, const Variables& earlier) {
  if (line.empty()) return {{}, platform::Error::New("zero length string")};
  const std::string content = removeComments(line);

  const std::size_t equals = content.find('=');
  const std::size_t colon = content.find(':');
  const std::size_t separator = std::min(equals, colon);
  if (separator == std::string::npos) {
    return {{}, platform::Error::New("Can't separate key from value")};
  }
  const std::string_view view(content);
  return {{parseName(view.substr(0, separator)), parseValue(view.substr(separator + 1), earlier)},
          {}};
}

std::string parseValue(std::string_view text, const Variables& earlier) {
  const std::string_view value = trimSpace(text);
  // A value of one or zero characters is returned after trimming, so a lone quote stays as it is.
  if (value.size() < 2) return std::string(value);

  const re2::StringPiece piece(value.data(), value.size());
  if (RE2::PartialMatch(piece, patterns().singleQuote)) {
    // The first and last characters are dropped, and the text between them gets neither unescaping
    // nor expansion.
    return std::string(value.substr(1, value.size() - 2));
  }
  if (RE2::PartialMatch(piece, patterns().doubleQuote)) {
    return expandVariables(unescapeDoubleQuoted(value.substr(1, value.size() - 2)), earlier);
  }
  return expandVariables(value, earlier);
}

std::string expandVariables(std::string_view text, const Variables& earlier) {
  // "$(" followed by a name expands like "$NAME": the "(" goes with the match and a closing ")"
  // stays. A "$(" without a name is left as it is, like any other "$" without one.
  return replaceEach(text, patterns().variable, [&earlier](Groups groups) {
    const re2::StringPiece match = groups[0];
    const re2::StringPiece backslash = groups[1];
    const re2::StringPiece name = groups[4];
    // Dropping the first character of the match removes the backslash and leaves the rest, such as
    // "$NAME", as literal text.
    if (!backslash.empty()) return std::string(match.substr(1));
    if (name.empty()) return std::string(match);
    const auto found = earlier.find(std::string(name));
    return found == earlier.end() ? std::string() : found->second;
  });
}

}  // namespace envfile::detail
