/*
 * Checks ParseArguments, which turns the tool's arguments into a variant holding RunOptions,
 * ServeOptions or HelpTopic, or else into an error; HelpText gives the usage text for each topic.
 * An option takes its value either as the next argument or after '=', and options may come in any
 * order. For run, everything after '--' is the command. The tests cover defaults, help taking
 * precedence over missing options, and refusals whose text is a single line naming the mistake.
 */
#include "sim/tool/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sim::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// --runs=2 and --dump=out.json use the '=' spelling and the rest use a separate value, yet all
// land in the same fields.
TEST(ParseArgumentsTest, ReadsEveryRunOptionInBothSpellings) {
  auto [parsed, error] =
      ParseArguments({"run", "--scenario", "demo.json", "--runs=2", "--latency", "15",
                      "--dump=out.json", "--stats", "stats.json", "--", "./job", "--runs", "7"});
  ASSERT_FALSE(error) << error.text();
  // std::get throws if the variant holds another alternative, so a wrong command kind fails the
  // test here.
  const auto& run = std::get<RunOptions>(parsed);
  EXPECT_EQ(run.scenario, "demo.json");
  EXPECT_EQ(run.runs, 2);
  EXPECT_EQ(run.latency_ms, 15);
  EXPECT_EQ(run.dump, "out.json");
  EXPECT_EQ(run.stats, "stats.json");
  // What follows "--" belongs to the command, options look-alikes included.
  EXPECT_THAT(run.command, ElementsAre("./job", "--runs", "7"));
}

TEST(ParseArgumentsTest, RunDefaultsToOneRunWithoutLatencyOrDump) {
  auto [parsed, error] = ParseArguments({"run", "--scenario", "s.json", "--", "job"});
  ASSERT_FALSE(error) << error.text();
  const auto& run = std::get<RunOptions>(parsed);
  EXPECT_EQ(run.runs, 1);
  // latency_ms is optional, so "not given" stays distinct from a latency of zero.
  EXPECT_FALSE(run.latency_ms.has_value());
  EXPECT_TRUE(run.dump.empty());
  EXPECT_TRUE(run.stats.empty());
}

// Ports may come before or after --scenario and in either spelling.
TEST(ParseArgumentsTest, ReadsServePorts) {
  auto [parsed, error] = ParseArguments(
      {"serve", "--ninja-port=8081", "--scenario", "s.json", "--salesforce-port", "8080"});
  ASSERT_FALSE(error) << error.text();
  const auto& serve = std::get<ServeOptions>(parsed);
  EXPECT_EQ(serve.scenario, "s.json");
  EXPECT_EQ(serve.salesforce_port, 8080);
  EXPECT_EQ(serve.ninja_port, 8081);
}

// A help flag before any command gives the general topic. After run or serve it gives that
// command's topic, even with no --scenario or no command after '--'.
TEST(ParseArgumentsTest, HelpWinsOverMissingOptions) {
  const struct {
    std::vector<std::string> arguments;
    HelpTopic topic;
  } cases[] = {
      {{"--help"}, HelpTopic::kGeneral},
      {{"-h"}, HelpTopic::kGeneral},
      {{"run", "--scenario", "s.json", "--help"}, HelpTopic::kRun},
      {{"run", "--help"}, HelpTopic::kRun},
      {{"serve", "-h"}, HelpTopic::kServe},
  };
  for (const auto& c : cases) {
    auto [parsed, error] = ParseArguments(c.arguments);
    ASSERT_FALSE(error) << error.text();
    EXPECT_EQ(std::get<HelpTopic>(parsed), c.topic);
  }
  // Each topic's text is checked only for one of its option lines.
  EXPECT_THAT(HelpText(HelpTopic::kRun), HasSubstr("--runs N"));
  EXPECT_THAT(HelpText(HelpTopic::kServe), HasSubstr("--salesforce-port N"));
}

TEST(ParseArgumentsTest, RefusesMistakesWithOneLineNamingThem) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{}, "missing command: run or serve"},
      {{"start"}, "unknown command 'start'"},
      {{"run", "--scenario", "s.json", "--verbose", "--", "job"}, "unknown option '--verbose'"},
      {{"serve", "--scenario", "s.json", "--runs", "2"}, "unknown option '--runs' for serve"},
      {{"run", "--", "job"}, "run needs --scenario FILE"},
      {{"serve"}, "serve needs --scenario FILE"},
      {{"run", "--scenario", "s.json"}, "run needs a command after '--'"},
      {{"run", "--scenario", "s.json", "--"}, "run needs a command after '--'"},
      {{"run", "--scenario", "s.json", "job"}, "unexpected argument 'job': put the command"},
      {{"run", "--scenario"}, "--scenario expects a value"},
      {{"run", "--scenario", "s.json", "--runs", "0", "--", "job"},
       "--runs expects a whole number from 1 to 1000, not '0'"},
      {{"run", "--scenario", "s.json", "--runs", "2x", "--", "job"}, "not '2x'"},
      {{"run", "--scenario", "s.json", "--latency=-5", "--", "job"}, "--latency expects"},
      {{"serve", "--scenario", "s.json", "--ninja-port", "70000"},
       "--ninja-port expects a whole number from 0 to 65535"},
      {{"serve", "--scenario", "s.json", "--salesforce-port="}, "not ''"},
  };
  // Messages are matched as substrings, so a row may check just its distinctive part, such as "not
  // '2x'". The ranges checked are: --runs 1 to 1000, ports 0 to 65535, and no negative --latency.
  // A refused value is quoted even when it is empty after '='. An option known to run is refused
  // under serve with the command named.
  for (const auto& c : cases) {
    auto [parsed, error] = ParseArguments(c.arguments);
    // ASSERT_TRUE stops the test at the first row that parses, naming it by its message.
    ASSERT_TRUE(error) << c.message;
    EXPECT_THAT(error.text(), HasSubstr(c.message));
    // Requiring no newline anywhere keeps each error to one line of stderr.
    EXPECT_EQ(error.text().find('\n'), std::string::npos) << error.text();
  }
}

}  // namespace
}  // namespace sim::tool
