/*
 * Turns Instants (Unix seconds, a nanosecond part and a zone) into calendar fields and the text
 * forms used in logs and error texts. FromUnix folds excess nanoseconds into the seconds; Civil
 * asks the C library for the local offset and abbreviation unless the zone is UTC, shifts the
 * second of the day by it, and converts the day count with pure arithmetic. Every text function
 * goes through Civil and DateTimeWith, differing in separators, fraction and offset.
 */
#include "platform/time.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace platform {
namespace {

static_assert(sizeof(std::time_t) >= 8, "local zone lookups need a 64-bit time_t");

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1'000'000'000;
// The range in which the C library is asked about the local zone: years 1 to 9999.
constexpr int64_t kFirstLookupSecond = -62135596800;  // 0001-01-01 00:00:00 UTC
constexpr int64_t kLastLookupSecond = 253402300799;   // 9999-12-31 23:59:59 UTC

// Rounds toward negative infinity where / truncates toward zero: FloorDiv(-1, 1'000'000'000) is
// -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Clamps to the 64-bit end the sum overflowed toward instead of wrapping.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? INT64_MAX : INT64_MIN;
  }
  return sum;
}

struct ZoneAt {
  int32_t offset_seconds;
  std::string abbreviation;
};

// Instants past either end of the lookup range get the zone in force at that end; a failed lookup
// yields offset 0 named "UTC".
ZoneAt LocalZoneAt(int64_t unix_seconds) {
  const auto t =
      static_cast<std::time_t>(std::clamp(unix_seconds, kFirstLookupSecond, kLastLookupSecond));
  std::tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return {0, "UTC"};
  return {static_cast<int32_t>(parts.tm_gmtoff), parts.tm_zone != nullptr ? parts.tm_zone : ""};
}

struct Date {
  int64_t year;
  int month;
  int day;
};

// Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras so that no
// intermediate value can overflow for any 64-bit day count reachable from seconds.
Date DateFromDays(int64_t days) {
  // Day 0 traces as z 719468, era 4, day_of_era 135080, year_of_era 369, day_of_year 306,
  // march_month 10, so day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const int64_t z = days + 719468;  // shift the epoch to 0000-03-01
  const int64_t era = FloorDiv(z, 146097);
  const int64_t day_of_era = z - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Years run from March so the leap day falls last; January and February thus belong to the next
  // year, hence the +1 below.
  const int64_t march_month = (5 * day_of_year + 2) / 153;  // 0 = March
  const int day = static_cast<int>(day_of_year - (153 * march_month + 2) / 5 + 1);
  const int month = static_cast<int>(march_month < 10 ? march_month + 3 : march_month - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// At least four digits with the sign outside the padding: -1 gives "-0001", 12345 gives "12345".
std::string YearText(int64_t year) {
  return year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
}

std::string DateTimeWith(const CivilTime& c, char date_sep, char between) {
  return fmt::format("{}{}{:02}{}{:02}{}{:02}:{:02}:{:02}", YearText(c.year), date_sep, c.month,
                     date_sep, c.day, between, c.hour, c.minute, c.second);
}

}  // namespace

Instant Instant::Now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return FromUnix(0, nanos, Zone::kLocal);
}

Instant Instant::FromUnix(int64_t seconds, int64_t nanos, Zone zone) {
  // Floor division keeps the stored nanosecond part in 0 to 999'999'999: nanos -1 gives carry -1,
  // so one second less and 999'999'999.
  const int64_t carry = FloorDiv(nanos, kNanosPerSecond);
  return Instant(SaturatingAdd(seconds, carry),
                 static_cast<int32_t>(nanos - carry * kNanosPerSecond), zone);
}

bool Instant::IsZero() const {
  return seconds_ == kZeroUnixSeconds && nanos_ == 0;
}

Instant Instant::In(Zone zone) const {
  return Instant(seconds_, nanos_, zone);
}

CivilTime Instant::Civil() const {
  ZoneAt zone = zone_ == Zone::kUTC ? ZoneAt{0, "UTC"} : LocalZoneAt(seconds_);
  // Offsets are less than a day, so shifting the second of the day moves at most one day.
  // Division and remainder, not a product, so that the ends of the 64-bit range cannot overflow.
  int64_t days = seconds_ / kSecondsPerDay;
  // The remainder is negative for negative seconds, so this also handles times before the epoch:
  // seconds -1 in UTC gives -1, moved to 86399 on day -1, which is 23:59:59.
  int64_t second_of_day = seconds_ % kSecondsPerDay + zone.offset_seconds;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  } else if (second_of_day >= kSecondsPerDay) {
    second_of_day -= kSecondsPerDay;
    ++days;
  }
  const Date date = DateFromDays(days);
  CivilTime c;
  c.year = date.year;
  c.month = date.month;
  c.day = date.day;
  c.hour = static_cast<int>(second_of_day / 3600);
  c.minute = static_cast<int>(second_of_day / 60 % 60);
  c.second = static_cast<int>(second_of_day % 60);
  c.nanosecond = nanos_;
  c.offset_seconds = zone.offset_seconds;
  c.abbreviation = std::move(zone.abbreviation);
  return c;
}

std::string TimeText(const Instant& t) {
  const CivilTime c = t.Civil();
  std::string text = DateTimeWith(c, '-', ' ');
  if (c.nanosecond != 0) {
    // Nine digits with trailing zeros cut: 500'000'000 gives ".5".
    std::string fraction = fmt::format("{:09}", c.nanosecond);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += '.';
    text += fraction;
  }
  // Whole minutes only, any leftover seconds dropped: -18000 gives 300 minutes, written "-0500".
  const int offset_minutes = (c.offset_seconds < 0 ? -c.offset_seconds : c.offset_seconds) / 60;
  fmt::format_to(std::back_inserter(text), " {}{:02}{:02} {}", c.offset_seconds < 0 ? '-' : '+',
                 offset_minutes / 60, offset_minutes % 60, c.abbreviation);
  return text;
}

std::string Rfc3339Text(const Instant& t) {
  const CivilTime c = t.Civil();
  std::string text = DateTimeWith(c, '-', 'T');
  // Any zero offset, local or UTC, prints as "Z"; the nanosecond part is never written in this
  // form.
  if (c.offset_seconds == 0) return text + 'Z';
  const int offset_minutes = (c.offset_seconds < 0 ? -c.offset_seconds : c.offset_seconds) / 60;
  fmt::format_to(std::back_inserter(text), "{}{:02}:{:02}", c.offset_seconds < 0 ? '-' : '+',
                 offset_minutes / 60, offset_minutes % 60);
  return text;
}

std::string DateTimeText(const Instant& t) {
  return DateTimeWith(t.Civil(), '-', ' ');
}

std::string LogStampText(const Instant& t) {
  return DateTimeWith(t.Civil(), '/', ' ');
}

}  // namespace platform
