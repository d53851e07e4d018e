/*
 * Runs the built binary end to end and checks the log lines it writes to stderr while it reads its
 * configuration at start-up. Each test sets up an environment and, optionally, a `.env` file in a
 * fresh scratch directory. `StartUp::run` starts the binary there and requires it to stop with
 * exit status 1. The helpers split stderr into lines and turn each expected message into a
 * matcher: some lines must carry a timestamp, and others must match exactly with none.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_binary.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::SizeIs;
using ::testing::StartsWith;

const std::string kNoEnvFile = "INFO No .env file found, loading from system environment variables";
const std::string kInvalidLevel = "WARN Invalid log level, defaulting to info";

// Builds the fatal line for a mandatory variable exactly as printed; tests compare it as a whole
// string, so it must appear with no timestamp in front.
std::string missing(const std::string& name) {
  return "FATA Environement varialbes '" + name + "' is not set but mandatory !";
}

// `text` behind a "YYYY/MM/DD HH:MM:SS " timestamp.
::testing::Matcher<std::string> timestamped(const std::string& text) {
  // The prefix is 19 characters of date and time plus one blank, so a 10-character message makes a
  // 30-character line; the size check stops extra text from slipping in between the timestamp and
  // the message.
  return AllOf(SizeIs(20 + text.size()),
               MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*"),
               EndsWith(" " + text));
}

// Splits on '\n' and drops only the empty piece after a final line feed, so "a\nb\n" gives
// {"a","b"}, "a\n\nb" keeps the empty middle line, and empty text gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Each pass records the text between the previous line feed and this one, then searches again
  // from just after it.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

class StartUp : public ::testing::Test {
 protected:
  // Every start-up in this suite is expected to fail with status 1 within the runner's time limit;
  // stderr is printed when the status differs. Running inside the scratch directory means only a
  // `.env` written by the test can be found.
  RunResult run(std::vector<std::string> environment) const {
    RunOptions options;
    options.workingDirectory = dir_.path().string();
    options.environment = std::move(environment);
    RunResult result = runBinary(ASSETSYNC_BINARY, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    return result;
  }

  // One empty directory per test, shared by `run` and by tests that write a `.env` into it.
  ScratchDir dir_;
};

TEST_F(StartUp, WithoutAnyVariableNamesTheFirstSalesforceVariable) {
  const RunResult result = run({});
  EXPECT_THAT(lines(result.err),
              ElementsAre(timestamped(kNoEnvFile), missing("SALESFORCE_CLIENT_ID")));
}

// Client id, security token and the Ninja id are all set, yet the user is reported: the binary
// checks in its own fixed order, not in the order of the environment.
TEST_F(StartUp, NamesTheFirstMissingVariableInOrder) {
  const RunResult result =
      run({"SALESFORCE_CLIENT_ID=id", "SALESFORCE_SECURITY_TOKEN=token", "NINJA_CLIENT_ID=n"});
  EXPECT_THAT(lines(result.err), ElementsAre(timestamped(kNoEnvFile), missing("SALESFORCE_USER")));
}

// An empty LOG_LEVEL produces no warning, and an empty client id is reported exactly like an unset
// one.
TEST_F(StartUp, EmptyVariablesCountAsUnset) {
  const RunResult result = run({"LOG_LEVEL=", "SALESFORCE_CLIENT_ID="});
  EXPECT_THAT(lines(result.err),
              ElementsAre(timestamped(kNoEnvFile), missing("SALESFORCE_CLIENT_ID")));
}

// The warning still carries a timestamp while the fatal line after it does not, so the prefix is
// dropped once the level has been settled.
TEST_F(StartUp, InvalidLogLevelWarnsBeforeTimestampsGoOff) {
  const RunResult result = run({"LOG_LEVEL=warning"});
  EXPECT_THAT(lines(result.err), ElementsAre(timestamped(kNoEnvFile), timestamped(kInvalidLevel),
                                             missing("SALESFORCE_CLIENT_ID")));
}

// Uppercase DEBUG is accepted, and at that level the fatal line gains a "<dir/file.cpp:line>"
// caller tag after the level.
TEST_F(StartUp, DebugLevelInAnyCaseReportsTheCaller) {
  const RunResult result = run({"LOG_LEVEL=DEBUG"});
  EXPECT_THAT(lines(result.err),
              ElementsAre(timestamped(kNoEnvFile),
                          MatchesRegex("FATA <[^ >]+/[^ >]+\\.cpp:[0-9]+> Environement varialbes "
                                       "'SALESFORCE_CLIENT_ID' is not set but mandatory !")));
}

TEST_F(StartUp, EnvFileSuppliesValuesWithoutOverridingTheEnvironment) {
  dir_.write(".env",
             "LOG_LEVEL=debug\n"
             "SALESFORCE_CLIENT_ID=from-file\n"
             "SALESFORCE_USER=from-file\n");
  // Three rules show here: the environment's LOG_LEVEL=warning beats the file's debug; the
  // environment's empty user is kept rather than filled from the file; and the file still supplies
  // the client id. The "no .env" line is absent because a file was found.
  const RunResult result = run({"LOG_LEVEL=warning", "SALESFORCE_USER="});
  EXPECT_THAT(lines(result.err),
              ElementsAre(timestamped(kInvalidLevel), missing("SALESFORCE_USER")));
}

TEST_F(StartUp, MalformedEnvFileIsIgnoredWhole) {
  // The second line has no separator, so even the valid first line is dropped, and the output
  // reads as if there were no file.
  dir_.write(".env", "SALESFORCE_CLIENT_ID=from-file\nno separator here\n");
  const RunResult result = run({});
  EXPECT_THAT(lines(result.err),
              ElementsAre(timestamped(kNoEnvFile), missing("SALESFORCE_CLIENT_ID")));
}

// All four Salesforce values are present, so the next check is the URL; only the start of the
// error is pinned, because the text after "error=" is left open.
TEST_F(StartUp, PlainHttpToARemoteHostIsRefused) {
  const RunResult result =
      run({"SALESFORCE_CLIENT_ID=id", "SALESFORCE_USER=user", "SALESFORCE_PWD=pwd",
           "SALESFORCE_SECURITY_TOKEN=token", "NINJA_BASE_URL=http://eu.ninjarmm.com"});
  EXPECT_THAT(lines(result.err),
              ElementsAre(timestamped(kNoEnvFile),
                          StartsWith("FATA Invalid URL setting variable=NINJA_BASE_URL error=")));
}

}  // namespace
}  // namespace e2e
