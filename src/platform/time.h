// Instants on the civil time line, and their text forms.
//
// An Instant is a point in time with nanosecond precision, carried in one of two zones: UTC or
// the process's local zone (as the C library knows it from TZ and the system settings). It
// holds whole seconds since 1970-01-01 00:00:00 UTC in 64 bits plus the nanoseconds within
// that second, so it covers year 1 to year 9999 (and far beyond) exactly.
//
// Local offsets and abbreviations come from localtime_r. Outside years 1 to 9999 the offset
// and abbreviation of the nearest end of that range are used, so that every instant still has
// one and the C library is never asked about years it may not handle.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

enum class Zone { kUTC, kLocal };

// An instant broken down in its zone (proleptic Gregorian calendar).
struct CivilTime {
  int64_t year = 1;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int32_t nanosecond = 0;
  int32_t offset_seconds = 0;  // east of UTC
  std::string abbreviation;    // "UTC", "CET", "+03", ...
};

class Instant {
 public:
  // The zero time: 0001-01-01 00:00:00 UTC.
  Instant() = default;

  // The current time, in the local zone.
  static Instant Now();
  // `seconds` and `nanos` after 1970-01-01 00:00:00 UTC (either may be negative or out of
  // its unit; they are normalised), carried in `zone`.
  static Instant FromUnix(int64_t seconds, int64_t nanos, Zone zone = Zone::kLocal);

  // True for 0001-01-01 00:00:00 UTC whatever the zone carried.
  bool IsZero() const;

  int64_t UnixSeconds() const { return seconds_; }
  // Nanoseconds within the second, 0 to 999 999 999.
  int32_t Nanosecond() const { return nanos_; }
  Zone zone() const { return zone_; }

  // The same instant in another zone.
  Instant In(Zone zone) const;
  Instant UTC() const { return In(Zone::kUTC); }
  Instant Local() const { return In(Zone::kLocal); }

  CivilTime Civil() const;

  // The same instant (zones may differ).
  bool Equal(const Instant& other) const {
    return seconds_ == other.seconds_ && nanos_ == other.nanos_;
  }
  // The same instant in the same zone.
  friend bool operator==(const Instant&, const Instant&) = default;

 private:
  Instant(int64_t seconds, int32_t nanos, Zone zone)
      : seconds_(seconds), nanos_(nanos), zone_(zone) {}

  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01 00:00:00 UTC

  int64_t seconds_ = kZeroUnixSeconds;
  int32_t nanos_ = 0;
  Zone zone_ = Zone::kUTC;
};

// Measures elapsed time on the steady clock, immune to wall-clock changes.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  std::chrono::nanoseconds Elapsed() const { return std::chrono::steady_clock::now() - start_; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// "2023-11-14 22:13:20.5 +0000 UTC": date, time with the fraction (trailing zeros removed)
// only when not zero, the offset as sign and four digits, the zone abbreviation.
std::string TimeText(const Instant& t);
// "2024-04-02T15:01:46Z" or "2024-04-02T15:01:46+01:00"; the fraction is cut off.
std::string Rfc3339Text(const Instant& t);
// "2024-04-02 15:01:46" in the instant's zone.
std::string DateTimeText(const Instant& t);
// "2024/04/02 15:01:46" in the instant's zone: the log timestamp.
std::string LogStampText(const Instant& t);

}  // namespace platform
