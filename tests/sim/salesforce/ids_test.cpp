#include "sim/salesforce/ids.h"

#include <gtest/gtest.h>

#include <set>

namespace sim::salesforce {
namespace {

TEST(SalesforceIdsTest, CanonicalIdAddsOrRestoresTheCaseSafeSuffix) {
  const struct {
    const char* given;
    std::optional<std::string> canonical;
  } cases[] = {
      {"0012p00002MLt0V", "0012p00002MLt0VAAT"},
      {"0012p00002MLt0VAAT", "0012p00002MLt0VAAT"},
      // An 18-character id survives case folding: the suffix restores every letter.
      {"0012P00002MLT0VAAT", "0012p00002MLt0VAAT"},
      {"0012p00002mlt0vaat", "0012p00002MLt0VAAT"},
      {"001000000000000", "001000000000000AAA"},
      {"0012p00002MLt0", std::nullopt},      // 14 characters
      {"0012p00002MLt0V-AT", std::nullopt},  // not alphanumeric
      {"0012p00002MLt0VA9T", std::nullopt},  // suffix marks a digit as upper case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalId(c.given), c.canonical) << c.given;
  }
}

TEST(SalesforceIdsTest, GeneratedIdsAreDistinctCanonicalAndCarryThePrefix) {
  IdGenerator ids;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = ids.Next("a0X");
    EXPECT_EQ(id.substr(0, 3), "a0X");
    EXPECT_EQ(CanonicalId(id), id);
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace sim::salesforce
