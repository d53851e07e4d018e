// Default text forms of values, as they appear in log lines and error texts.
//
// ToText(value) gives: texts as they are, integers in decimal, booleans as true/false,
// doubles in their shortest round-trip form (DoubleText), durations in duration notation
// (DurationText), an Error as its text, an Instant in its TimeText form, and anything else
// fmt can format as fmt formats it.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/error.h"
#include "platform/time.h"

namespace platform {

// Duration notation after rounding to the nearest millisecond (halves away from zero):
// "1h0m5s", "2m3.5s", "2m0s", "1.234s", "850ms", "0s"; negative durations get a leading "-".
std::string DurationText(std::chrono::nanoseconds d);

// Shortest digits that read back to the same double; plain decimal when the decimal exponent
// is from -4 to 5 ("42", "0.5", "0.0001"), else exponent notation with a sign and at least
// two exponent digits ("1.234567e+06", "1e-05"). NaN and infinities: "NaN", "+Inf", "-Inf".
std::string DoubleText(double d);

namespace textform_detail {
template <class T>
inline constexpr bool kIsDuration = false;
template <class Rep, class Period>
inline constexpr bool kIsDuration<std::chrono::duration<Rep, Period>> = true;
}  // namespace textform_detail

template <class T>
std::string ToText(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return DoubleText(static_cast<double>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return fmt::format("{}", value);
  } else if constexpr (std::is_same_v<T, Error>) {
    return value.text();
  } else if constexpr (std::is_same_v<T, Instant>) {
    return TimeText(value);
  } else if constexpr (textform_detail::kIsDuration<T>) {
    return DurationText(std::chrono::duration_cast<std::chrono::nanoseconds>(value));
  } else {
    return fmt::format("{}", value);
  }
}

// The record form used in error texts: "{Name:value Name2:value2}", fields in the order added,
// each value in its default text form.
class RecordText {
 public:
  template <class T>
  RecordText& Add(std::string_view name, const T& value) {
    if (!empty_) text_ += ' ';
    empty_ = false;
    text_ += name;
    text_ += ':';
    text_ += ToText(value);
    return *this;
  }
  std::string str() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
  bool empty_ = true;
};

}  // namespace platform

// An Instant formats as its TimeText form.
template <>
struct fmt::formatter<platform::Instant> : fmt::formatter<std::string_view> {
  auto format(const platform::Instant& t, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(platform::TimeText(t), ctx);
  }
};
