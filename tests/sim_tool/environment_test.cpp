/*
 * Checks how the tool hands the simulators to a job. JobVariables builds an ordered list of
 * name–value pairs from a scenario and the two simulator URLs. ChildEnvironment lays those pairs
 * and a log level over the caller's NAME=VALUE entries, and ExportLines prints pairs as shell
 * export lines. The URLs are constant loopback strings, and no server is started.
 */
#include "sim/tool/environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sim::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

const char* const kSalesforce = "http://127.0.0.1:4001";
const char* const kNinja = "http://127.0.0.1:4002";

// Both Salesforce URL variables take the one Salesforce address. Only the first user and first
// client are read, so the second entries leave no trace. ElementsAre checks order: URLs first,
// then the user's fields, then the client's.
TEST(JobVariablesTest, TakesTheFirstUserAndClientOfTheScenario) {
  const auto scenario = nlohmann::json::parse(R"({
    "ninja": {"clients": [{"id": "cid", "secret": "csecret"}, {"id": "other", "secret": "x"}]},
    "salesforce": {"users": [{"username": "u@example.fr", "password": "pw", "securityToken": "tok",
                              "clientId": "app"}, {"username": "second@example.fr"}]}
  })");
  EXPECT_THAT(
      JobVariables(scenario, kSalesforce, kNinja),
      ElementsAre(Pair("SALESFORCE_LOGIN_URL", kSalesforce),
                  Pair("SALESFORCE_LIGHTNING_URL", kSalesforce), Pair("NINJA_BASE_URL", kNinja),
                  Pair("SALESFORCE_CLIENT_ID", "app"), Pair("SALESFORCE_USER", "u@example.fr"),
                  Pair("SALESFORCE_PWD", "pw"), Pair("SALESFORCE_SECURITY_TOKEN", "tok"),
                  Pair("NINJA_CLIENT_ID", "cid"), Pair("NINJA_CLIENT_SECRET", "csecret")));
}

// A missing key drops its variable instead of setting it empty, and an empty clients list drops
// both NINJA_CLIENT_ variables.
TEST(JobVariablesTest, LeavesOutWhatTheScenarioLacks) {
  const auto scenario = nlohmann::json::parse(
      R"({"ninja": {"clients": []}, "salesforce": {"users": [{"username": "u"}]}})");
  EXPECT_THAT(JobVariables(scenario, kSalesforce, kNinja),
              ElementsAre(Pair("SALESFORCE_LOGIN_URL", kSalesforce),
                          Pair("SALESFORCE_LIGHTNING_URL", kSalesforce),
                          Pair("NINJA_BASE_URL", kNinja), Pair("SALESFORCE_USER", "u")));
}

TEST(ChildEnvironmentTest, SetsTheVariablesOverTheCallersAndKeepsTheRest) {
  const Variables variables = {{"NINJA_BASE_URL", kNinja}, {"SALESFORCE_USER", "u"}};
  // A listed variable replaces the caller's entry of the same name, here a NINJA_BASE_URL pointing
  // elsewhere. Unrelated entries such as PATH and HOME stay, and LOG_LEVEL comes from the third
  // argument. Order is not checked.
  EXPECT_THAT(
      ChildEnvironment({"PATH=/usr/bin", "NINJA_BASE_URL=https://eu.ninjarmm.com", "HOME=/home/me"},
                       variables, "debug"),
      UnorderedElementsAre("PATH=/usr/bin", "HOME=/home/me",
                           std::string("NINJA_BASE_URL=") + kNinja, "SALESFORCE_USER=u",
                           "LOG_LEVEL=debug"));
}

// The third argument is only a default: a non-empty LOG_LEVEL from the caller stays, while an
// empty or absent one becomes debug.
TEST(ChildEnvironmentTest, KeepsTheCallersLogLevelUnlessEmpty) {
  const struct {
    std::vector<std::string> parent;
    const char* expected;
  } cases[] = {
      {{"LOG_LEVEL=warn"}, "LOG_LEVEL=warn"},
      {{"LOG_LEVEL="}, "LOG_LEVEL=debug"},
      {{}, "LOG_LEVEL=debug"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ChildEnvironment(c.parent, {}, "debug"), ElementsAre(c.expected));
  }
}

TEST(ExportLinesTest, QuotesEveryValueForTheShell) {
  // Each value is wrapped in single quotes, so $HOME stays literal. An embedded quote ends the
  // quoting, adds an escaped quote and reopens it, giving 'it'\''s $HOME'. Lines follow the given
  // order and each ends in a newline.
  EXPECT_EQ(ExportLines({{"SALESFORCE_PWD", "it's $HOME"}, {"NINJA_BASE_URL", kNinja}}),
            "export SALESFORCE_PWD='it'\\''s $HOME'\n"
            "export NINJA_BASE_URL='http://127.0.0.1:4002'\n");
}

}  // namespace
}  // namespace sim::tool
