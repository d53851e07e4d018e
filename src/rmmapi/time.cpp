/*
 * Converts between platform::Instant and JSON numbers of seconds since 1970 for the Time type.
 * instantFromJson is the one reader behind both UnmarshalJSON and the codec hook DecodeJson.
 * secondsSinceEpoch is the one writer behind EncodeJson, which MarshalJSON reuses. The zero time
 * is written as 0, which reads back as the zero time.
 */
#include "rmmapi/time.h"

#include <cmath>
#include <cstdint>

namespace rmmapi {
namespace {

using platform::Error;
using platform::Instant;
using platform::json::Value;

constexpr double kNanosPerSecond = 1e9;
// 2^63: the first count that no signed 64-bit integer holds.
constexpr double kInt64End = 9223372036854775808.0;

platform::Result<Instant> instantFromJson(const Value& value) {
  if (value.is_null()) return {Instant(), {}};
  if (!value.is_number()) {
    return {{}, Error::New("a time must be a JSON number of seconds or null")};
  }
  const double number = value.get<double>();
  // The negated test sends every value not strictly above zero to the zero time, NaN included.
  if (!(number > 0)) return {Instant(), {}};
  if (number >= kInt64End) return {{}, Error::New("a time beyond 64-bit seconds")};
  const auto seconds = static_cast<int64_t>(number);
  // Example: 1700000000.5 gives seconds 1700000000 and product 1700000000500000000, whose
  // remainder by 1e9 is 500000000 nanoseconds.
  const double product = number * kNanosPerSecond;
  // Beyond 64-bit nanoseconds (after 2262) the product has lost its sub-second digits, so the
  // fraction alone gives them.
  const auto nanos = product < kInt64End
                         ? static_cast<int64_t>(product) % 1'000'000'000
                         : static_cast<int64_t>((number - std::trunc(number)) * kNanosPerSecond);
  return {Instant::FromUnix(seconds, nanos, platform::Zone::kLocal), {}};
}

double secondsSinceEpoch(const Instant& t) {
  int64_t total = 0;
  // Exact path: for 1700000000 s and 500000000 ns, the count 1700000000500000000 is divided once,
  // giving 1700000000.5. If either step overflows, the double sum below is used instead.
  if (!__builtin_mul_overflow(t.UnixSeconds(), int64_t{1'000'000'000}, &total) &&
      !__builtin_add_overflow(total, int64_t{t.Nanosecond()}, &total)) {
    return static_cast<double>(total) / kNanosPerSecond;
  }
  return static_cast<double>(t.UnixSeconds()) + t.Nanosecond() / kNanosPerSecond;
}

}  // namespace

Error Time::UnmarshalJSON(std::string_view bytes) {
  auto [value, parseError] = platform::json::ParseValue(bytes);
  if (parseError) return parseError;
  auto [instant, error] = instantFromJson(value);
  if (error) return error;
  // The Time is assigned only after both parse and conversion succeed.
  instant_ = instant;
  return {};
}

platform::Result<std::string> Time::MarshalJSON() const {
  platform::Result<std::string> result;
  result.error = EncodeJson(*this, result.value);
  return result;
}

std::string Time::String() const {
  return platform::TimeText(instant_);
}

platform::json::DecodeStatus DecodeJson(const Value& value, Time& out) {
  auto [instant, error] = instantFromJson(value);
  if (error) return platform::json::DecodeStatus::Stop(error);
  out = Time(instant);
  return platform::json::DecodeStatus::Ok();
}

Error EncodeJson(const Time& in, std::string& out) {
  if (in.IsZero()) {
    out += '0';
    return {};
  }
  return platform::json::AppendNumber(out, secondsSinceEpoch(in.instant()));
}

}  // namespace rmmapi
