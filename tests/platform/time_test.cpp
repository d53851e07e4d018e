/*
 * Tests how Instant moves between Unix seconds, civil fields and text, both in UTC and in the
 * process's local zone. Tests that touch the local zone use the LocalZone fixture, which sets TZ
 * for each case and restores the earlier value afterwards, so no zone leaks into the tests that
 * run after it. Cases whose zone data the machine lacks are skipped rather than failed.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {
namespace {

constexpr int64_t kJan15At091530 = 1705310130;  // 2024-01-15 09:15:30 UTC

// Runs a test in a chosen local zone and restores the process's zone afterwards.
class LocalZone : public ::testing::Test {
 protected:
  // TZ is restored exactly as it was found, or unset if it was absent. tzset then makes the C
  // library reread it, so later local conversions do not keep the zone of the last case.
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // False when the machine has no data for the zone.
  bool Use(const std::string& zone) {
    // UTC needs no zoneinfo file. Any other zone needs its file under /usr/share/zoneinfo, and a
    // false result makes the caller skip the case.
    if (zone != "UTC" && !std::filesystem::exists("/usr/share/zoneinfo/" + zone)) return false;
    setenv("TZ", zone.c_str(), 1);
    tzset();
    return true;
  }

 private:
  std::optional<std::string> saved_ = [] {
    const char* tz = std::getenv("TZ");
    return tz ? std::optional<std::string>(tz) : std::nullopt;
  }();
};

TEST_F(LocalZone, TimeTextInLocalZones) {
  struct Case {
    const char* zone;
    int64_t seconds;
    int64_t nanos;
    const char* want;
  };
  const Case cases[] = {
      {"UTC", 1700000000, 500000000, "2023-11-14 22:13:20.5 +0000 UTC"},
      {"Europe/Paris", 1700000000, 500000000, "2023-11-14 23:13:20.5 +0100 CET"},
      {"Europe/Paris", 1719964800, 0, "2024-07-03 02:00:00 +0200 CEST"},
      {"America/New_York", 1700000000, 120000000, "2023-11-14 17:13:20.12 -0500 EST"},
      {"Asia/Kolkata", 1700000000, 1, "2023-11-15 03:43:20.000000001 +0530 IST"},
  };
  for (const Case& c : cases) {
    if (!Use(c.zone)) continue;
    EXPECT_EQ(TimeText(Instant::FromUnix(c.seconds, c.nanos, Zone::kLocal)), c.want) << c.zone;
  }
}

TEST_F(LocalZone, Rfc3339KeepsTheCarriedZoneAndCutsTheFraction) {
  if (!Use("Europe/Paris")) GTEST_SKIP() << "no tzdata for Europe/Paris";
  // RFC 3339 text drops the 0.9 s fraction without rounding and shows the offset of the zone that
  // the Instant carries.
  const Instant local = Instant::FromUnix(kJan15At091530, 900000000, Zone::kLocal);
  EXPECT_EQ(Rfc3339Text(local), "2024-01-15T10:15:30+01:00");
  EXPECT_EQ(Rfc3339Text(local.UTC()), "2024-01-15T09:15:30Z");
  EXPECT_EQ(Rfc3339Text(Instant()), "0001-01-01T00:00:00Z");

  ASSERT_TRUE(Use("America/New_York"));
  // local carries the local zone, not a fixed offset, so once TZ changes the same instant formats
  // with the new zone's offset.
  EXPECT_EQ(Rfc3339Text(local.Local()), "2024-01-15T04:15:30-05:00");
}

TEST_F(LocalZone, ZoneSwitchKeepsTheInstant) {
  ASSERT_TRUE(Use("UTC"));
  const Instant local = Instant::FromUnix(kJan15At091530, 7, Zone::kLocal);
  const Instant utc = local.UTC();
  EXPECT_EQ(utc.zone(), Zone::kUTC);
  EXPECT_EQ(utc.UnixSeconds(), kJan15At091530);
  EXPECT_EQ(utc.Nanosecond(), 7);
  EXPECT_TRUE(utc.Equal(local));
  // Equal compares only the moment, while == also compares the carried zone, so the two differ
  // under == yet agree under Equal.
  EXPECT_NE(utc, local);
  EXPECT_EQ(utc.Local(), local);
}

TEST_F(LocalZone, OutsideTheCalendarRangeTheNearestEndsOffsetApplies) {
  if (!Use("Europe/Paris")) GTEST_SKIP() << "no tzdata for Europe/Paris";
  // Beyond the calendar range, the offset of the nearest end applies: standard time at the late
  // end, and at the early end whatever offset the zero time gets locally.
  const CivilTime late = Instant::FromUnix(INT64_MAX, 0, Zone::kLocal).Civil();
  EXPECT_EQ(late.offset_seconds, 3600);
  EXPECT_EQ(late.abbreviation, "CET");
  const CivilTime early = Instant::FromUnix(INT64_MIN, 0, Zone::kLocal).Civil();
  EXPECT_EQ(early.offset_seconds, Instant().Local().Civil().offset_seconds);
}

TEST(Instant, ZeroTime) {
  const Instant zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_TRUE(zero.Local().IsZero());
  EXPECT_EQ(zero.zone(), Zone::kUTC);
  EXPECT_EQ(TimeText(zero), "0001-01-01 00:00:00 +0000 UTC");
  // One nanosecond past the zero time is not zero, and neither is the Unix epoch. Zero-ness
  // depends on the moment, not the zone, as zero.Local() shows.
  EXPECT_FALSE(Instant::FromUnix(-62135596800, 1, Zone::kUTC).IsZero());
  EXPECT_FALSE(Instant::FromUnix(0, 0, Zone::kUTC).IsZero());
  EXPECT_EQ(Instant::FromUnix(-62135596800, 0, Zone::kUTC), zero);
}

TEST(Instant, CivilFieldsAcrossTheCalendar) {
  struct Case {
    int64_t seconds;
    const char* want;
  };
  // The -1 case checks that seconds before the epoch fall into the previous day instead of
  // rounding toward zero. The last bounds are the first and last seconds that still have
  // four-digit years.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59"},
      {951825600, "2000-02-29 12:00:00"},
      {-2203891200, "1900-03-01 00:00:00"},
      {-62135596800, "0001-01-01 00:00:00"},
      {253402300799, "9999-12-31 23:59:59"},
      {1712070106, "2024-04-02 15:01:46"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeText(Instant::FromUnix(c.seconds, 0, Zone::kUTC)), c.want) << c.seconds;
  }
  EXPECT_EQ(LogStampText(Instant::FromUnix(1712070106, 999999999, Zone::kUTC)),
            "2024/04/02 15:01:46");
}

TEST(Instant, FromUnixNormalisesNanoseconds) {
  struct Case {
    int64_t seconds;
    int64_t nanos;
    int64_t want_seconds;
    int32_t want_nanos;
  };
  // Nanoseconds outside one second are carried into the seconds with floor division, so 10 s and
  // -1 ns become 9 s and 999999999 ns. At INT64_MAX the carry saturates instead of wrapping.
  const Case cases[] = {
      {10, -1, 9, 999999999},
      {0, 2500000000, 2, 500000000},
      {-5, -1000000000, -6, 0},
      {INT64_MAX, 1000000000, INT64_MAX, 0},
  };
  for (const Case& c : cases) {
    const Instant t = Instant::FromUnix(c.seconds, c.nanos, Zone::kUTC);
    EXPECT_EQ(t.UnixSeconds(), c.want_seconds) << c.seconds << " " << c.nanos;
    EXPECT_EQ(t.Nanosecond(), c.want_nanos) << c.seconds << " " << c.nanos;
  }
}

TEST(Instant, NowIsLocalAndOnTheSystemClock) {
  const std::time_t before = std::time(nullptr);
  const Instant now = Instant::Now();
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(now.zone(), Zone::kLocal);
  EXPECT_GE(now.UnixSeconds(), before);
  EXPECT_LE(now.UnixSeconds(), after);
}

}  // namespace
}  // namespace platform
