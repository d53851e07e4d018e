/*
 * Turns a JSON value given for a field into the form the store keeps, choosing a converter by
 * field type. Each refusal is an ApiFailure whose code and message follow the service's answers.
 * Dates and times go through NormaliseDateTime, which checks the text field by field and moves it
 * to UTC in one fixed layout. It does this by counting seconds with DaysFromCivil and converting
 * back with CivilFromDays.
 */
#include "sim/salesforce/values.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "sim/salesforce/api_error.h"
#include "sim/salesforce/ids.h"
#include "sim/salesforce/text.h"

namespace sim::salesforce {
namespace {

using nlohmann::json;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts the year from March, so a leap day falls at the end of the counted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of DaysFromCivil: CivilFromDays(DaysFromCivil(y, m, d)) gives back y, m and d, and
// negative day counts work too.
Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// `month` must be 1 to 12; NormaliseDateTime checks that before calling this.
unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `width` digits at `pos`, advancing it.
bool Digits(std::string_view text, std::size_t& pos, std::size_t width, unsigned& out) {
  if (pos + width > text.size()) return false;
  const char* first = text.data() + pos;
  for (std::size_t i = 0; i < width; ++i) {
    // Every byte is checked as an ASCII digit first, so from_chars cannot fail here and a sign is
    // never accepted.
    if (first[i] < '0' || first[i] > '9') return false;
  }
  std::from_chars(first, first + width, out);
  pos += width;
  return true;
}

bool Char(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// The zone's offset east of UTC in minutes; `pos` at its first character.
bool Zone(std::string_view text, std::size_t& pos, int& minutes) {
  minutes = 0;
  // Text that ends without a zone, or ends with Z, is read as UTC.
  if (pos == text.size() || Char(text, pos, 'Z')) return true;
  const char sign = text[pos];
  if (sign != '+' && sign != '-') return false;
  ++pos;
  unsigned hours = 0;
  unsigned mins = 0;
  if (!Digits(text, pos, 2, hours)) return false;
  // The colon is optional, so "+05:30" and "+0530" both give 330, and "-08:00" gives -480.
  Char(text, pos, ':');
  if (!Digits(text, pos, 2, mins) || hours > 23 || mins > 59) return false;
  minutes = static_cast<int>(hours * 60 + mins) * (sign == '-' ? -1 : 1);
  return true;
}

std::string_view KindOf(const json& value) {
  if (value.is_string()) return "VALUE_STRING";
  if (value.is_boolean()) return value.get<bool>() ? "VALUE_TRUE" : "VALUE_FALSE";
  if (value.is_number_integer()) return "VALUE_NUMBER_INT";
  if (value.is_number()) return "VALUE_NUMBER_FLOAT";
  if (value.is_object()) return "START_OBJECT";
  return "START_ARRAY";
}

// Strings appear without quotes, objects and arrays only as their opening bracket, and anything
// else as its JSON text.
std::string Shown(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) return "{";
  if (value.is_array()) return "[";
  return value.dump();
}

platform::Error CannotDeserialise(std::string_view type, const json& value) {
  return ApiFailure({400, "JSON_PARSER_ERROR",
                     fmt::format("Cannot deserialize instance of {} from {} value {} or request "
                                 "may be missing a required field",
                                 type, KindOf(value), Shown(value)),
                     std::vector<std::string>{}});
}

platform::Result<json> Text(const Field& field, const json& given) {
  if (given.is_object() || given.is_array()) return {{}, CannotDeserialise("string", given)};
  // Numbers and booleans are kept as their JSON text, so 42 becomes "42".
  const std::string text = given.is_string() ? given.get<std::string>() : given.dump();
  // An empty string clears the field.
  if (text.empty()) return {json(), {}};
  // The limit is in UTF-8 characters, not bytes.
  if (Utf8Length(text) > static_cast<std::size_t>(field.length)) {
    return {{},
            ApiFailure({400, "STRING_TOO_LONG",
                        fmt::format("{}: data value too large: {} (max length={})", field.label,
                                    text, field.length),
                        std::vector<std::string>{field.name}})};
  }
  return {text, {}};
}

platform::Result<json> Boolean(const json& given) {
  if (given.is_boolean()) return {given, {}};
  if (given.is_string()) {
    const std::string lower = ToLowerAscii(given.get<std::string>());
    // Strings "true" and "false" are accepted in any case; other text such as "1" is refused.
    if (lower == "true" || lower == "false") return {lower == "true", {}};
  }
  return {{}, CannotDeserialise("boolean", given)};
}

platform::Result<json> DateTime(const Field& field, const json& given) {
  const auto normalised =
      given.is_string() ? NormaliseDateTime(given.get<std::string>()) : std::nullopt;
  if (!normalised) return {{}, CannotDeserialise("datetime", given)};
  // Normalised texts compare in time order within four-digit years.
  if (normalised->size() != 28 || *normalised < "1700-01-01" || *normalised >= "4001-01-01") {
    return {{},
            ApiFailure({400, "FIELD_INTEGRITY_EXCEPTION",
                        fmt::format("{}: invalid date: {}", field.label, given.get<std::string>()),
                        std::vector<std::string>{field.name}})};
  }
  return {*normalised, {}};
}

platform::Result<json> Lookup(const Field& field, const json& given, std::string_view prefix) {
  // Only strings are accepted, so a number given for an id is refused.
  if (!given.is_string()) return {{}, CannotDeserialise("id", given)};
  const std::string text = given.get<std::string>();
  if (text.empty()) return {json(), {}};
  const auto id = CanonicalId(text);
  if (!id) {
    return {{},
            ApiFailure({400, "MALFORMED_ID",
                        fmt::format("{}: id value of incorrect type: {}", field.label, text),
                        std::vector<std::string>{field.name}})};
  }
  // An empty prefix lets any id pass.
  if (!id->starts_with(prefix)) {
    return {{},
            ApiFailure({400, "FIELD_INTEGRITY_EXCEPTION",
                        fmt::format("{}: id value of incorrect type: {}", field.label, text),
                        std::vector<std::string>{field.name}})};
  }
  return {*id, {}};
}

platform::Result<json> Double(const json& given) {
  if (given.is_number()) return {given.get<double>(), {}};
  if (given.is_string()) {
    const std::string text = given.get<std::string>();
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole string must parse as a number, so "12abc" is refused.
    if (ec == std::errc() && end == text.data() + text.size()) return {value, {}};
  }
  return {{}, CannotDeserialise("double", given)};
}

}  // namespace

// Takes year-month-day, T, hour:minute:second, an optional fraction and an optional zone, with
// nothing after them.
std::optional<std::string> NormaliseDateTime(std::string_view text) {
  std::size_t pos = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  if (!Digits(text, pos, 4, year) || !Char(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Char(text, pos, '-') || !Digits(text, pos, 2, day) || !Char(text, pos, 'T') ||
      !Digits(text, pos, 2, hour) || !Char(text, pos, ':') || !Digits(text, pos, 2, minute) ||
      !Char(text, pos, ':') || !Digits(text, pos, 2, second)) {
    return std::nullopt;
  }
  if (Char(text, pos, '.')) {
    const std::size_t start = pos;
    unsigned digit = 0;
    // The scale goes 100, 10, 1 and then 0, so ".5" gives 500 ms and ".1239" gives 123 ms.
    for (unsigned scale = 100; Digits(text, pos, 1, digit); scale /= 10) millis += digit * scale;
    // A dot with no digits after it is refused.
    if (pos == start) return std::nullopt;
  }
  int offset = 0;
  if (!Zone(text, pos, offset) || pos != text.size()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  // The offset is subtracted to reach UTC, so "10:30:00+02:00" becomes 08:30:00, and
  // "00:30:00+01:00" falls on the previous day.
  const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                               second - std::int64_t{offset} * 60;
  // Floor division keeps `rest` between 0 and 86399; seconds -1 gives days -1 and rest 86399.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t rest = seconds - days * 86400;
  const Civil civil = CivilFromDays(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}+0000", civil.year, civil.month,
                     civil.day, rest / 3600, rest / 60 % 60, rest % 60, millis);
}

platform::Result<json> StoredValue(const Field& field, const json& given,
                                   std::string_view key_prefix_of_reference) {
  // A null clears the field, except that a checkbox is stored as false.
  if (given.is_null()) {
    return {field.type == FieldType::kBoolean ? json(false) : json(), {}};
  }
  switch (field.type) {
    case FieldType::kBoolean:
      return Boolean(given);
    case FieldType::kDateTime:
      return DateTime(field, given);
    case FieldType::kLookup:
      return Lookup(field, given, key_prefix_of_reference);
    case FieldType::kDouble:
      return Double(given);
    case FieldType::kText:
    case FieldType::kId:
    case FieldType::kAddress:
      // These types are stored as text, after the length check.
      break;
  }
  return Text(field, given);
}

}  // namespace sim::salesforce
