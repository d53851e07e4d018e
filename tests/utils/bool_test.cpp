#include "utils/bool.h"

#include <gtest/gtest.h>

#include <string>

namespace utils {
namespace {

using platform::json::Value;

struct Case {
  std::string name;
  Value value;
  bool expected;
};

TEST(Bool, ReadsOnlyBooleansAndBooleanWords) {
  const Case cases[] = {
      {"true", true, true},
      {"false", false, false},
      {"TRUE", "TRUE", true},
      {"True", "True", true},
      {"t", "t", true},
      {"T", "T", true},
      {"one", "1", true},
      {"zero", "0", false},
      {"f", "f", false},
      {"false text", "false", false},
      {"empty text", "", false},
      {"yes", "yes", false},
      {"on", "on", false},
      {"two", "2", false},
      {"leading blank", " true", false},
      {"trailing blank", "true ", false},
      {"true with nul", std::string("true\0", 5), false},
      {"dotless capital I is no t", "TRUE\xC4\xB0", false},
      {"number 1", 1.0, false},
      {"number 0", 0.0, false},
      {"null", nullptr, false},
      {"list", Value::array({true}), false},
      {"object", Value::object({{"t", true}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Bool(c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace utils
