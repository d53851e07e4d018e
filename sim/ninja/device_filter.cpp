/*
 * Parses a device filter text into clauses and tests devices against them. Tokenize splits the
 * text into words and the one-character tokens. Parse walks the tokens clause by clause and stores
 * numeric values in canonical decimal form, so that Matches can compare them as strings with a
 * device's fields printed in decimal. CandidateIds lifts the first id clause out as numbers. A
 * device matches only when every clause holds, so a filter with no clauses matches all devices.
 */
#include "sim/ninja/device_filter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace sim::ninja {
namespace {

bool IsWordChar(char c) {
  // Hyphens and dots count as word characters, so "-5" or "1.5" reaches CanonicalNumber as one
  // word, where "1.5" is then refused.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

bool SameWord(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "AN" does not equal "AND".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Words and the single characters "=", "(", ")" and ",".
std::optional<std::vector<std::string>> Tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '=' || c == '(' || c == ')' || c == ',') {
      tokens.emplace_back(1, c);
      ++i;
    } else if (IsWordChar(c)) {
      const std::size_t start = i;
      while (i < text.size() && IsWordChar(text[i])) ++i;
      tokens.emplace_back(text.substr(start, i - start));
    } else {
      // Any other character, a newline or a quote for instance, makes the whole text unreadable
      // rather than being skipped.
      return std::nullopt;
    }
  }
  return tokens;
}

std::optional<std::string> CanonicalNumber(const std::string& word) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  // The whole word must be a decimal int64: "+5", "1.5" and numbers beyond the int64 range fail,
  // and leading zeros vanish, so "007" becomes "7" and matches a device whose id prints as 7.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return std::to_string(number);
}

}  // namespace

platform::Result<DeviceFilter> DeviceFilter::Parse(std::string_view text) {
  const auto tokens = Tokenize(text);
  const auto unreadable = [text] {
    return platform::Result<DeviceFilter>{
        {}, platform::Errorf("unreadable device filter \"{}\"", text)};
  };
  if (!tokens) return unreadable();
  DeviceFilter filter;
  std::size_t at = 0;
  const auto next = [&]() -> const std::string* {
    return at < tokens->size() ? &(*tokens)[at++] : nullptr;
  };
  while (at < tokens->size()) {
    if (!filter.clauses_.empty()) {
      // The loop runs only while tokens remain, so conjunction is never null here; "id = 1 AND"
      // fails below when the field is missing.
      const std::string* conjunction = next();
      if (!SameWord(*conjunction, "AND")) return unreadable();
    }
    const std::string* field = next();
    const std::string* op = next();
    if (field == nullptr || op == nullptr) return unreadable();
    Clause clause{};
    if (SameWord(*field, "id")) {
      clause.field = Field::kId;
    } else if (SameWord(*field, "org")) {
      clause.field = Field::kOrganization;
    } else if (SameWord(*field, "loc")) {
      clause.field = Field::kLocation;
    } else if (SameWord(*field, "class")) {
      clause.field = Field::kClass;
    } else {
      return unreadable();
    }
    std::vector<const std::string*> values;
    if (*op == "=" || SameWord(*op, "eq")) {
      values.push_back(next());
    } else if (SameWord(*op, "in")) {
      const std::string* open = next();
      if (open == nullptr || *open != "(") return unreadable();
      for (;;) {
        // Each pass takes a value and must then find "," or ")"; a text that ends inside the list
        // fails at the separator.
        values.push_back(next());
        const std::string* separator = next();
        if (separator == nullptr) return unreadable();
        if (*separator == ")") break;
        if (*separator != ",") return unreadable();
      }
    } else {
      return unreadable();
    }
    for (const std::string* value : values) {
      // Tokens are never empty, so front() has a character; this refuses punctuation taken as a
      // value, as in "id = (".
      if (value == nullptr || !IsWordChar(value->front())) return unreadable();
      if (clause.field == Field::kClass) {
        // Class values stay as written, so Matches compares them with letter case even though
        // keywords ignore it.
        clause.values.push_back(*value);
        continue;
      }
      const auto number = CanonicalNumber(*value);
      if (!number) return unreadable();
      clause.values.push_back(*number);
    }
    filter.clauses_.push_back(std::move(clause));
  }
  return {std::move(filter), {}};
}

bool DeviceFilter::Matches(const Device& device) const {
  return std::all_of(clauses_.begin(), clauses_.end(), [&device](const Clause& clause) {
    std::string actual;
    switch (clause.field) {
      case Field::kId:
        actual = std::to_string(device.id);
        break;
      case Field::kOrganization:
        actual = std::to_string(device.organization_id);
        break;
      case Field::kLocation:
        actual = std::to_string(device.location_id);
        break;
      case Field::kClass:
        actual = device.node_class;
        break;
    }
    return std::find(clause.values.begin(), clause.values.end(), actual) != clause.values.end();
  });
}

std::optional<std::vector<std::int64_t>> DeviceFilter::CandidateIds() const {
  const auto clause = std::find_if(clauses_.begin(), clauses_.end(),
                                   [](const Clause& c) { return c.field == Field::kId; });
  if (clause == clauses_.end()) return std::nullopt;
  std::vector<std::int64_t> ids;
  for (const std::string& value : clause->values) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
    // A number no device id can hold matches no device.
    if (error == std::errc() && end == value.data() + value.size()) ids.push_back(id);
  }
  // "id in (5, 3, 05)" gives the values "5", "3", "5" and so the ids [3, 5].
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace sim::ninja
