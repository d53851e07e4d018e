// Time: an instant that travels in JSON as a number of seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json.h"
#include "platform/time.h"

namespace rmmapi {

// Holds a platform::Instant without loss. The zero value is the zero time, 0001-01-01 00:00:00
// UTC, which is also what 0, negative numbers and null decode to.
class Time {
 public:
  Time() = default;
  explicit Time(const platform::Instant& instant) : instant_(instant) {}

  const platform::Instant& instant() const { return instant_; }
  bool IsZero() const { return instant_.IsZero(); }

  // Reads one JSON value: a positive number of seconds becomes that instant in the local zone
  // (nanoseconds from the product by 1e9 formed in double precision, truncated, or from the
  // fraction alone after 2262, where that product leaves 64 bits); 0, negative numbers and null
  // the zero time. Anything else fails and leaves the Time unchanged, as does a number beyond the
  // reach of 64-bit seconds.
  platform::Error UnmarshalJSON(std::string_view bytes);

  // 0 for the zero time, else the nanoseconds since 1970 divided by 1e9 in double precision, as
  // the shortest JSON number that reads back to that double. Outside the years 1678 to 2262,
  // where the nanosecond count leaves 64 bits, seconds plus fraction are summed as doubles.
  platform::Result<std::string> MarshalJSON() const;

  // "2023-11-14 22:13:20.5 +0000 UTC" in the Time's own zone.
  std::string String() const;

  friend bool operator==(const Time&, const Time&) = default;

 private:
  platform::Instant instant_;
};

// Hooks of the JSON codec: a Time member that is neither a number nor null stops the decode.
platform::json::DecodeStatus DecodeJson(const platform::json::Value& value, Time& out);
platform::Error EncodeJson(const Time& in, std::string& out);

}  // namespace rmmapi

template <>
struct fmt::formatter<rmmapi::Time> : fmt::formatter<std::string_view> {
  auto format(const rmmapi::Time& t, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(t.String(), ctx);
  }
};
