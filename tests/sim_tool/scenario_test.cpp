#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sim/tool/simulators.h"
#include "tests/e2e/scratch_dir.h"

namespace sim::tool {
namespace {

using ::testing::HasSubstr;

TEST(LoadScenarioTest, NamesTheFileThePlaceAndWhatWasExpected) {
  const e2e::ScratchDir dir;
  const struct {
    const char* content;
    const char* message;  // after "<file>"
  } cases[] = {
      {"",
       ": parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', "
       "or a literal"},
      {"{\n  \"ninja\": {},\n}\n",
       ": parse error at line 3, column 1: syntax error while parsing object key - unexpected '}'; "
       "expected string literal"},
      {"{\n  \"ninja\": {\"organizations\": [1, 2]\n}\n",
       ": parse error at line 4, column 1: syntax error while parsing object - unexpected end of "
       "input; expected '}'"},
      // The bad literal is reported where it ends, not at column 0 of the next line.
      {"{\n  \"ninja\": tru\n}",
       ": parse error at line 2, column 15: syntax error while parsing value - invalid literal"},
      // Columns count characters: "é" is one, so the unexpected token ends in column 15, not 16.
      {"{\"é\": 1 \"ninja\": {}}",
       ": parse error at line 1, column 15: syntax error while parsing object - unexpected string "
       "literal; expected '}'"},
      {"[]", ": expected a JSON object with \"ninja\" and \"salesforce\" sections"},
      {"{\"salesforce\": {}}", ": the scenario has no \"ninja\" section"},
      {R"({"ninja": {"organizations": [{"id": 1, "name": "A"}],
                     "devices": [{"id": 5, "organizationId": 99, "nodeClass": "MAC",
                                  "approvalStatus": "APPROVED"}]}})",
       ": ninja.devices[0].organizationId: no organization 99"},
      {R"({"ninja": {"faults": [{"action": "explode"}]}})",
       ": ninja.faults[0]: \"action\" must be one of respond, delay, drop, truncate"},
      {R"({"ninja": {}, "salesforce": {"accounts": [{"Id": "003000000000001", "Name": "X"}]}})",
       ": salesforce.accounts[0].Id"},
      {R"({"ninja": {}, "salesforce": {"latencyMs": -1}})", ": salesforce.latencyMs"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("scenario.json", c.content).string();
    auto [scenario, error] = LoadScenario(path);
    ASSERT_TRUE(error) << c.content;
    EXPECT_THAT(error.text(), HasSubstr(path + c.message));
  }
}

TEST(LoadScenarioTest, ReportsAMissingFile) {
  auto [scenario, error] = LoadScenario("/nonexistent/scenario.json");
  EXPECT_EQ(error.text(), "/nonexistent/scenario.json: cannot open the scenario file");
}

TEST(LoadScenarioTest, AcceptsTheBundledScenarios) {
  for (const char* name : {"example.json", "demo.json"}) {
    auto [scenario, error] =
        LoadScenario(std::string(ASSETSYNC_SOURCE_DIR "/sim/scenarios/") + name);
    EXPECT_FALSE(error) << error.text();
  }
}

}  // namespace
}  // namespace sim::tool
