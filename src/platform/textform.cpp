/*
 * Renders durations and doubles as text for ToText, building each result with fmt and
 * std::to_chars and keeping no state between calls.
 */
#include "platform/textform.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace platform {

std::string DurationText(std::chrono::nanoseconds d) {
  const int64_t ns = d.count();
  // Unsigned so that the most negative count has a magnitude too.
  const uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  // Rounds half up on the magnitude, so halves go away from zero for either sign: 1'499'999 ns
  // gives 1 ms, 1'500'000 ns gives 2 ms.
  const uint64_t ms = magnitude / 1'000'000 + (magnitude % 1'000'000 >= 500'000 ? 1 : 0);
  // Anything under half a millisecond, of either sign, reads "0s" with no minus.
  if (ms == 0) return "0s";

  std::string text = ns < 0 ? "-" : "";
  if (ms < 1000) return text + fmt::format("{}ms", ms);
  const uint64_t hours = ms / 3'600'000;
  const uint64_t minutes = ms / 60'000 % 60;
  if (hours > 0) {
    text += fmt::format("{}h{}m", hours, minutes);
  } else if (minutes > 0) {
    text += fmt::format("{}m", minutes);
  }
  // Seconds are always written: 3'605'250 ms gives hours 1, minutes 0, seconds 5 and millis 250,
  // trimmed to "25", so "1h0m5.25s".
  text += fmt::format("{}", ms / 1000 % 60);
  if (const uint64_t millis = ms % 1000; millis != 0) {
    std::string fraction = fmt::format("{:03}", millis);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += '.';
    text += fraction;
  }
  return text + 's';
}

std::string DoubleText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";

  // Shortest round-trip digits in exponent form, e.g. "-1.234567e+06".
  std::array<char, 32> buffer{};
  // to_chars with a format but no precision yields the shortest digits that read back to the same
  // double.
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), d, std::chars_format::scientific);
  const std::string_view sci(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e_pos = sci.find('e');
  // The exponent after 'e' carries its sign, so atoi reads "e-05" as -5.
  const int exponent = std::atoi(sci.data() + e_pos + 1);
  if (exponent < -4 || exponent > 5) return std::string(sci);

  const bool negative = sci.front() == '-';
  std::string digits;
  for (const char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  std::string text = negative ? "-" : "";
  // A negative exponent puts -exponent-1 zeros after "0.": 0.00125 is "1.25e-03", giving "0.00"
  // then digits "125".
  if (exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    return text + digits;
  }
  const auto int_digits = static_cast<std::size_t>(exponent) + 1;
  // Zeros pad when the digits end before the point: "1e+05" has digits "1" and int_digits 6, so
  // "100000"; otherwise the point goes after int_digits, as "1.5e+00" gives "1.5".
  if (digits.size() <= int_digits) {
    digits.append(int_digits - digits.size(), '0');
    return text + digits;
  }
  return text + digits.substr(0, int_digits) + '.' + digits.substr(int_digits);
}

}  // namespace platform
