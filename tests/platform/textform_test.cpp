/*
 * Checks the exact text that the platform formatting helpers give for durations, doubles, values
 * passed to ToText, brace-delimited records and Instants passed to fmt::format. Each table test
 * compares a helper's output with a fixed string and streams the input count or the expected text,
 * so a failure names its case.
 */
#include "platform/textform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace platform {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(DurationText, Notation) {
  struct Case {
    nanoseconds d;
    const char* want;
  };
  // Durations round to the nearest millisecond, halves upward: 499 µs gives 0s, 500 µs gives 1ms
  // and 1'234'500'000 ns gives 1.235s. Once minutes appear, every lower unit is printed, so two
  // minutes reads 2m0s. The int64 minimum is about 9223372036.855 s, which splits into 2562047 h,
  // 47 m and 16.855 s with the sign in front.
  const Case cases[] = {
      {nanoseconds(0), "0s"},
      {microseconds(499), "0s"},
      {microseconds(500), "1ms"},
      {milliseconds(850), "850ms"},
      {microseconds(999'500), "1s"},
      {milliseconds(1234), "1.234s"},
      {nanoseconds(1'234'499'999), "1.234s"},
      {nanoseconds(1'234'500'000), "1.235s"},
      {milliseconds(1200), "1.2s"},
      {seconds(59), "59s"},
      {minutes(2), "2m0s"},
      {minutes(2) + milliseconds(3500), "2m3.5s"},
      {hours(1) + seconds(5), "1h0m5s"},
      {hours(26) + minutes(3) + milliseconds(4010), "26h3m4.01s"},
      {-milliseconds(1500), "-1.5s"},
      {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.855s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DurationText(c.d), c.want) << c.d.count();
  }
}

TEST(DoubleText, ShortestFormWithPlainRangeFromMinus4To5) {
  struct Case {
    double d;
    const char* want;
  };
  // Plain notation holds while the decimal exponent lies between -4 and 5, so 123456 stays plain
  // but 1234567 becomes 1.234567e+06. The digits are the shortest that read back as the same
  // double, which is why 0.1 + 0.2 keeps seventeen of them.
  const Case cases[] = {
      {0, "0"},
      {42, "42"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {123456, "123456"},
      {1234567, "1.234567e+06"},
      {1e6, "1e+06"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {1e21, "1e+21"},
      {1.5e-300, "1.5e-300"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1700000000.25, "1.70000000025e+09"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleText(c.d), c.want) << c.want;
  }
}

TEST(ToText, DefaultForms) {
  const std::string text = "as is";
  EXPECT_EQ(ToText("a b"), "a b");
  EXPECT_EQ(ToText(text), "as is");
  EXPECT_EQ(ToText(std::string_view("view")), "view");
  EXPECT_EQ(ToText(true), "true");
  EXPECT_EQ(ToText(false), "false");
  EXPECT_EQ(ToText(-17), "-17");
  EXPECT_EQ(ToText(int64_t{1} << 40), "1099511627776");
  // A uint8_t must print as a number, not as a character.
  EXPECT_EQ(ToText(uint8_t{200}), "200");
  EXPECT_EQ(ToText(1234567.0), "1.234567e+06");
  EXPECT_EQ(ToText(Error::New("boom")), "boom");
  EXPECT_EQ(ToText(Error()), "");
  EXPECT_EQ(ToText(Instant()), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(ToText(milliseconds(2500)), "2.5s");
}

TEST(RecordText, FieldsInOrderBetweenBraces) {
  // An empty record is just the braces. Otherwise fields keep the order they were added in, each
  // as Name:value, separated by single spaces, and an empty string leaves nothing after the colon.
  EXPECT_EQ(RecordText().str(), "{}");
  const std::string record =
      RecordText()
          .Add("ID", 512)
          .Add("Domain", "")
          .Add("Hyperviseur", false)
          .Add("LastReport", Instant::FromUnix(1700000000, 500000000, Zone::kUTC))
          .str();
  EXPECT_EQ(record,
            "{ID:512 Domain: Hyperviseur:false LastReport:2023-11-14 22:13:20.5 +0000 UTC}");
}

TEST(Formatting, InstantFormatsAsItsTimeText) {
  // A formatter for Instant lets fmt::format print it in TimeText's form.
  EXPECT_EQ(fmt::format("at {}", Instant()), "at 0001-01-01 00:00:00 +0000 UTC");
}

}  // namespace
}  // namespace platform
