/*
 * Checks rmmapi Time, which reads and writes instants as JSON seconds since the Unix epoch.
 * Decoding puts values in the local zone, while zero, negative and null give the zero instant in
 * UTC. Anything else is refused and leaves the value unchanged. Encoding uses the shortest decimal
 * form, and String gives a readable text in the value's zone. ScopedTZ sets TZ for a test and
 * restores it, and decoded wraps UnmarshalJSON for table cases.
 */
#include "rmmapi/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "rmmapi/records.h"

namespace rmmapi {
namespace {

using platform::Instant;
using platform::Zone;

// Sets the process's local zone for one test.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* zone) {
    // Keeps the previous value, if any, so the destructor can restore it, or unset TZ when there
    // was none.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library read TZ again after each change.
    tzset();
  }
  ~ScopedTZ() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

Time decoded(std::string_view json) {
  Time t;
  EXPECT_FALSE(t.UnmarshalJSON(json)) << json;
  return t;
}

TEST(Time, DecodesSecondsIntoTheLocalZone) {
  struct Case {
    const char* json;
    int64_t seconds;
    int32_t nanos;
  };
  // Worked case: 1700000000.25 × 1e9 rounds to the nearest double, whose last nine digits are
  // 249999872, so that becomes the nanosecond part.
  const Case cases[] = {
      {"1700000000", 1'700'000'000, 0},
      {"1700000000.5", 1'700'000'000, 500'000'000},
      // The product by 1e9 is formed in double precision.
      {"1700000000.25", 1'700'000'000, 249'999'872},
      {"0.5", 0, 500'000'000},
      // Beyond 2262 the product has no sub-second digits left: the fraction gives them.
      {"32503680000.5", 32'503'680'000, 500'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Time t = decoded(c.json);
    EXPECT_EQ(t.instant(), Instant::FromUnix(c.seconds, c.nanos, Zone::kLocal));
  }
}

TEST(Time, ZeroNegativeAndNullGiveTheZeroTimeInUTC) {
  for (const char* json : {"0", "-1", "-1700000000.5", "null"}) {
    SCOPED_TRACE(json);
    // Starting from a nonzero time shows that each input overwrites it.
    Time t(Instant::FromUnix(5, 0));
    ASSERT_FALSE(t.UnmarshalJSON(json));
    EXPECT_EQ(t.instant(), Instant());
    EXPECT_EQ(t.instant().zone(), Zone::kUTC);
  }
}

TEST(Time, RefusesWhatIsNotANumberAndStaysUnchanged) {
  const Time before(Instant::FromUnix(5, 0));
  // The number 1e19 and empty input are refused just like quoted text, booleans, arrays and
  // objects.
  for (const char* json : {R"("1700000000")", "true", "[1]", "{}", "1e19", ""}) {
    SCOPED_TRACE(json);
    Time t = before;
    EXPECT_TRUE(t.UnmarshalJSON(json));
    EXPECT_EQ(t, before);
  }
}

TEST(Time, EncodesSecondsInShortestForm) {
  struct Case {
    Time time;
    const char* json;
  };
  // 1700000000.25 decodes to …249999872 ns, so it encodes as 1700000000.2499998, the shortest text
  // for that value rather than the input text.
  const Case cases[] = {
      {Time(), "0"},
      {Time(Instant().Local()), "0"},
      {decoded("1700000000"), "1700000000"},
      {decoded("1700000000.5"), "1700000000.5"},
      {decoded("1700000000.25"), "1700000000.2499998"},
      {Time(Instant::FromUnix(-1, 500'000'000)), "-0.5"},
      {Time(Instant::FromUnix(0, 1'000)), "0.000001"},
      {Time(Instant::FromUnix(0, 1)), "1e-09"},
      // Outside the 64-bit nanosecond range: seconds and fraction summed.
      {Time(Instant::FromUnix(32'503'680'000, 500'000'000)), "32503680000.5"},
      {Time(Instant::FromUnix(-62'135'596'799, 0)), "-62135596799"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto [bytes, error] = c.time.MarshalJSON();
    ASSERT_FALSE(error);
    EXPECT_EQ(bytes, c.json);
  }
}

TEST(Time, TextForm) {
  {
    ScopedTZ utc("UTC");
    EXPECT_EQ(decoded("1700000000.5").String(), "2023-11-14 22:13:20.5 +0000 UTC");
    // The .25 value prints all nine digits with its rounding error, while .5 prints just one.
    EXPECT_EQ(decoded("1700000000.25").String(), "2023-11-14 22:13:20.249999872 +0000 UTC");
    EXPECT_EQ(decoded("1700000000").String(), "2023-11-14 22:13:20 +0000 UTC");
    EXPECT_EQ(Time().String(), "0001-01-01 00:00:00 +0000 UTC");
  }
  ScopedTZ paris("Europe/Paris");
  EXPECT_EQ(decoded("1700000000.5").String(), "2023-11-14 23:13:20.5 +0100 CET");
  // Null keeps UTC even while the local zone is Paris.
  EXPECT_EQ(decoded("null").String(), "0001-01-01 00:00:00 +0000 UTC");
}

TEST(Time, InsideRecords) {
  Device device;
  device.LastContact = decoded("1700000000.5");
  ASSERT_FALSE(platform::json::Decode(R"({"displayName":"A"})", device));
  EXPECT_EQ(device.LastContact, decoded("1700000000.5")) << "a missing member keeps the value";

  ASSERT_FALSE(platform::json::Decode(R"({"lastContact":null})", device));
  EXPECT_TRUE(device.LastContact.IsZero());

  // A quoted time is an error for the whole record, and the DisplayName after it stays unset.
  Device fresh;
  const platform::Error error =
      platform::json::Decode(R"({"lastContact":"1700000000","displayName":"B"})", fresh);
  EXPECT_TRUE(error);
  EXPECT_EQ(fresh.DisplayName, "") << "decoding stops at the time";
}

}  // namespace
}  // namespace rmmapi
