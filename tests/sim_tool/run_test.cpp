// assetsync-sim as a person runs it: the real job against a tiny scenario, the exit status and
// environment a command sees, serve's stop on a signal, and its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/common/server.h"
#include "tests/e2e/run_binary.h"
#include "tests/e2e/scratch_dir.h"

namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// One active account linked to organisation 41 and its one workstation, one active account
// without an organisation, and the template to create its organisation from.
constexpr const char* kScenario = R"({
  "ninja": {
    "clients": [{"id": "tiny-client", "secret": "tiny-secret"}],
    "customFieldTypes": {"salesforce": "TEXT", "lienSalesforce": "URL",
      "appelClientNecessaire": "CHECKBOX", "contratCloudComputing": "CHECKBOX",
      "contratInfogerance": "CHECKBOX", "contratCybersecurite": "CHECKBOX",
      "contratTelecom": "CHECKBOX", "suppressionEnAttente": "CHECKBOX"},
    "organizations": [
      {"id": 6, "name": "Modèle", "locations": [{"id": 60, "name": "Siège"}]},
      {"id": 41, "name": "Boulangerie", "locations": [{"id": 77, "name": "Principal"}],
       "customFields": {"salesforce": "0015g00000Lq3AbAAJ"}}],
    "devices": [
      {"id": 512, "organizationId": 41, "locationId": 77, "nodeClass": "WINDOWS_WORKSTATION",
       "approvalStatus": "APPROVED", "systemName": "BM-CAISSE-01", "lastContact": 1733304490,
       "computerSystem": {"manufacturer": "Dell Inc.", "model": "OptiPlex 7090",
                          "serialNumber": "7XK2J93", "domain": "martin.local"},
       "operatingSystem": {"name": "Windows 11 Professionnel", "needsReboot": false}}]
  },
  "salesforce": {
    "users": [{"username": "sync@example.fr", "password": "pw", "securityToken": "TOKEN",
               "clientId": "assetsync"}],
    "accounts": [
      {"Id": "0012p00002MLt0VAAT", "Name": "Compte par défaut", "Type": "Other"},
      {"Id": "0015g00000Lq3AbAAJ", "Name": "Boulangerie Martin", "Type": "Client",
       "Contrat_Infogerance_actif__c": true},
      {"Id": "0015g00000Lq3AcAAJ", "Name": "Pharmacie du Marché", "Type": "Client",
       "BillingAddress": {"street": "2 place du Marché", "postalCode": "73000",
                          "city": "Chambéry"},
       "Contrat_Cloud_Computing_actif__c": true}]
  }
})";

// Only PATH reaches the tool, so runs do not inherit LOG_LEVEL or other settings from the test's
// own environment. When PATH is unset, /usr/bin:/bin is used.
std::vector<std::string> BaseEnvironment() {
  const char* path = std::getenv("PATH");
  return {std::string("PATH=") + (path == nullptr ? "/usr/bin:/bin" : path)};
}

// Runs the binary named by ASSETSYNC_SIM_BINARY in the scratch directory, with up to 120 seconds.
// A timeout is recorded as a failure, but the result is still returned so the caller's own checks
// run too.
e2e::RunResult RunSim(const e2e::ScratchDir& dir, std::vector<std::string> arguments,
                      std::vector<std::string> environment = BaseEnvironment()) {
  e2e::RunOptions options;
  options.workingDirectory = dir.path().string();
  options.environment = std::move(environment);
  options.arguments = std::move(arguments);
  options.timeLimit = std::chrono::seconds(120);
  e2e::RunResult result = e2e::runBinary(ASSETSYNC_SIM_BINARY, options);
  EXPECT_FALSE(result.timedOut);
  return result;
}

// The text of run `n`'s summary: from its end line to the next run's start.
std::string SummaryOfRun(const std::string& out, int n) {
  // The search text hard-codes a total of 2, so this finds summaries only in two-run output.
  // Otherwise it returns an empty string, which then fails the callers' StartsWith.
  const std::size_t start = out.find("── Run " + std::to_string(n) + " of 2 ended");
  if (start == std::string::npos) return "";
  // For the last run the second find returns npos, and npos minus start still exceeds what
  // remains, so substr takes everything to the end of the output.
  return out.substr(start, out.find("── Run " + std::to_string(n + 1), start) - start);
}

// The request count a summary shows for `service` ("NinjaRMM: 12 requests, ...").
std::size_t RequestsInSummary(const std::string& summary, const std::string& service) {
  const std::size_t at = summary.find(service + ": ");
  // stoul reads the digits after "Service: " and stops at the space before "requests". A service
  // missing from the summary counts as 0.
  return at == std::string::npos ? 0 : std::stoul(summary.substr(at + service.size() + 2));
}

// Two runs share the same simulators. The first creates what the scenario lacks; the second finds
// everything in place and only updates.
TEST(AssetsyncSimRun, ShowsTheJobCreatingThenOnlyUpdating) {
  const e2e::ScratchDir dir;
  const std::string scenario = dir.write("tiny.json", kScenario).string();
  const std::string dump = (dir.path() / "dump.json").string();
  const std::string stats = (dir.path() / "stats.json").string();
  const e2e::RunResult result = RunSim(dir, {"run", "--scenario", scenario, "--runs", "2", "--dump",
                                             dump, "--stats", stats, "--", ASSETSYNC_BINARY});
  ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;

  // The job's own log passes through, at the level the tool chose for it.
  EXPECT_THAT(result.err,
              HasSubstr("Create ninja organization organization=\"Pharmacie du Marché\""));
  // The Ninja client secret is handed to the job but must not appear in its log.
  EXPECT_THAT(result.err, Not(HasSubstr("tiny-secret")));

  const std::string first = SummaryOfRun(result.out, 1);
  EXPECT_THAT(first, StartsWith("── Run 1 of 2 ended with exit status 0\n"));
  // A regex is used because the created organisation's id is not given by the scenario.
  EXPECT_THAT(first, ContainsRegex("organisations created +1  Pharmacie du Marché \\([0-9]+\\)\n"));
  EXPECT_THAT(first, HasSubstr("organisations updated    1  Boulangerie Martin (41)\n"));
  EXPECT_THAT(first,
              HasSubstr("locations renamed        1  Pharmacie du Marché: Siège → Principal\n"));
  EXPECT_THAT(first, HasSubstr("assets created           1  BM-CAISSE-01 (512)\n"));
  EXPECT_THAT(first, HasSubstr("assets updated           0\n"));

  const std::string second = SummaryOfRun(result.out, 2);
  EXPECT_THAT(second, StartsWith("── Run 2 of 2 ended with exit status 0\n"));
  EXPECT_THAT(second, HasSubstr("organisations created    0\n"));
  // Both organisations seen by the first run, the linked one and the created one, are matched
  // again with nothing to change.
  EXPECT_THAT(second, HasSubstr("organisations updated    2  all unchanged\n"));
  EXPECT_THAT(second, HasSubstr("locations renamed        0\n"));
  EXPECT_THAT(second, HasSubstr("assets created           0\n"));
  EXPECT_THAT(second, HasSubstr("assets updated           1  all unchanged\n"));

  std::ifstream file(dump);
  // Parsing without exceptions yields a discarded value on bad input, which is_object rejects, so
  // a broken dump fails with a message instead of throwing.
  const auto state = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(state.is_object()) << "dump is not JSON";
  ASSERT_EQ(state["salesforce"]["assets"].size(), 1u);
  EXPECT_EQ(state["salesforce"]["assets"][0]["Name"], "BM-CAISSE-01");
  // The asset is linked to the account named in organisation 41's salesforce custom field, the
  // organisation its device belongs to.
  EXPECT_EQ(state["salesforce"]["assets"][0]["Compte__c"], "0015g00000Lq3AbAAJ");
  // Two organisations from the scenario plus the one the first run created.
  EXPECT_EQ(state["ninja"]["organizations"].size(), 3u);
  // The dump message is the last line of stdout, after both summaries.
  EXPECT_THAT(result.out, EndsWith("State of both simulators written to " + dump + "\n"));

  // Each run's own traffic, agreeing with its summary.
  std::ifstream stats_file(stats);
  const auto counted = nlohmann::json::parse(stats_file, nullptr, false);
  ASSERT_TRUE(counted.is_object()) << "stats are not JSON";
  // There is one entry per run, in run order, so entry run - 1 goes with summary run.
  ASSERT_EQ(counted["runs"].size(), 2u);
  for (int run = 1; run <= 2; ++run) {
    const nlohmann::json& entry = counted["runs"][run - 1];
    const std::string summary = SummaryOfRun(result.out, run);
    EXPECT_EQ(entry["exitStatus"], 0);
    // Each pair joins the stats key for a service with the title its summary line uses.
    for (const auto& [key, title] :
         {std::pair{"ninja", "NinjaRMM"}, {"salesforce", "Salesforce"}}) {
      const std::size_t requests = entry[key]["requests"];
      EXPECT_EQ(requests, RequestsInSummary(summary, title)) << key << " in run " << run;
      // Each service must have at least one connection per run, and never more connections than
      // requests.
      EXPECT_GE(entry[key]["connections"], 1) << key << " in run " << run;
      EXPECT_LE(entry[key]["connections"], requests) << key << " in run " << run;
    }
  }
}

// A shell script acts as the job: it prints the variables it received, writes to stderr and exits
// 3.
TEST(AssetsyncSimRun, GivesTheCommandTheSimulatorsAndPassesItsStatusBack) {
  const e2e::ScratchDir dir;
  const std::string scenario = dir.write("tiny.json", kScenario).string();
  const std::string script =
      "echo \"$NINJA_BASE_URL $SALESFORCE_LOGIN_URL $SALESFORCE_USER $NINJA_CLIENT_ID "
      "$LOG_LEVEL\"; echo oops >&2; exit 3";
  const e2e::RunResult result =
      RunSim(dir, {"run", "--scenario", scenario, "--", "sh", "-c", script});
  EXPECT_EQ(result.exitStatus, 3);
  // Ports vary from run to run, so only loopback addresses are matched. LOG_LEVEL is debug because
  // BaseEnvironment sets none. The leading newline makes the echoed text a line of its own.
  EXPECT_THAT(result.out,
              ContainsRegex("\nhttp://127\\.0\\.0\\.1:[0-9]+ http://127\\.0\\.0\\.1:[0-9]+ "
                            "sync@example\\.fr tiny-client debug\n"));
  EXPECT_THAT(result.out, HasSubstr("── Run 1 of 1 ended with exit status 3\n"));
  // sh makes no requests, yet the summary is still printed, with zero counts.
  EXPECT_THAT(result.out, HasSubstr("NinjaRMM: 0 requests, none failed\n"));
  // stderr holds only the command's own output; the tool adds nothing there on success.
  EXPECT_EQ(result.err, "oops\n");

  // The caller's level wins.
  std::vector<std::string> environment = BaseEnvironment();
  environment.push_back("LOG_LEVEL=warn");
  const e2e::RunResult quiet = RunSim(
      dir, {"run", "--scenario", scenario, "--", "sh", "-c", "echo level=$LOG_LEVEL"}, environment);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_THAT(quiet.out, HasSubstr("\nlevel=warn\n"));
}

TEST(AssetsyncSimRun, ReportsACommandThatCannotStart) {
  const e2e::ScratchDir dir;
  const std::string scenario = dir.write("tiny.json", kScenario).string();
  const e2e::RunResult result =
      RunSim(dir, {"run", "--scenario", scenario, "--", "./no-such-program"});
  // 127 is the status shells give for a command not found. The error is one line naming the
  // command and the system's error text.
  EXPECT_EQ(result.exitStatus, 127);
  EXPECT_EQ(result.err, "assetsync-sim: cannot run ./no-such-program: No such file or directory\n");
}

TEST(AssetsyncSimServe, PrintsTheExportsAndStopsWithASummaryOnSigterm) {
  const e2e::ScratchDir dir;
  const std::string scenario = dir.write("tiny.json", kScenario).string();
  // Waits for the export lines, runs the job with them from "another shell", then stops the
  // server.
  const std::string script = R"sh(
    "$0" serve --scenario "$1" > out.txt & pid=$!
    tries=0
    until grep -q 'Ctrl-C' out.txt; do
      tries=$((tries + 1)); [ $tries -lt 400 ] || exit 90; sleep 0.05
    done
    eval "$(grep '^export ' out.txt)"
    LOG_LEVEL=error "$2" 2>job.err || { cat job.err >&2; exit 91; }
    kill -TERM $pid; wait $pid; echo "status=$?"; cat out.txt)sh";
  // The script polls out.txt for the Ctrl-C hint every 0.05 s and gives up with status 90 after
  // 400 tries, about 20 seconds. A failing job exits 91 after copying its stderr. After SIGTERM
  // the script prints serve's exit status before out.txt, which is why stdout starts with
  // status=0.
  e2e::RunOptions options;
  options.workingDirectory = dir.path().string();
  options.environment = BaseEnvironment();
  // With sh -c, the word after the script becomes $0 and the next ones $1 and $2: the tool, the
  // scenario and the job.
  options.arguments = {"-c", script, ASSETSYNC_SIM_BINARY, scenario, ASSETSYNC_BINARY};
  const e2e::RunResult result = e2e::runBinary("/bin/sh", options);
  ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
  EXPECT_THAT(result.out, StartsWith("status=0\n"));
  EXPECT_THAT(result.out, ContainsRegex("export NINJA_BASE_URL='http://127\\.0\\.0\\.1:[0-9]+'\n"));
  EXPECT_THAT(result.out, HasSubstr("export NINJA_CLIENT_SECRET='tiny-secret'\n"));
  // On SIGTERM, serve prints a summary headed "Since start" that covers the job's run, including
  // the asset it created.
  EXPECT_THAT(result.out, HasSubstr("── Since start\nNinjaRMM: "));
  EXPECT_THAT(result.out, HasSubstr("assets created           1  BM-CAISSE-01 (512)\n"));
  // stderr stays empty because the job's stderr went to job.err, which the script prints only on
  // failure.
  EXPECT_THAT(result.err, IsEmpty());
}

// Every setup or usage failure exits 2, writes one line on stderr prefixed by the tool name, and
// leaves stdout empty, so no run summary appears.
TEST(AssetsyncSimUsage, RefusesMistakesWithStatusTwoAndOneLine) {
  const e2e::ScratchDir dir;
  const std::string good = dir.write("tiny.json", kScenario).string();
  const std::string bad = dir.write("bad.json", "{\n  \"ninja\": {\n}\n").string();
  // A port that is taken while the tool starts.
  auto [taken, error] = sim::Server::Start([](const sim::Request&) { return sim::Response{}; });
  ASSERT_FALSE(error) << error.text();
  const std::string port = std::to_string(taken->port());
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "missing command: run or serve"},
      {{"run", "--scenario", good, "--colour", "--", "true"}, "unknown option '--colour'"},
      {{"run", "--scenario", dir.path().string() + "/none.json", "--", "true"},
       dir.path().string() + "/none.json: cannot open the scenario file"},
      {{"run", "--scenario", bad, "--", "true"},
       bad + ": parse error at line 4, column 1: syntax error while parsing object"},
      {{"run", "--scenario", good, "--dump", dir.path().string() + "/no/dir/dump.json", "--",
        "true"},
       "cannot write the dump file"},
      {{"run", "--scenario", good, "--stats", dir.path().string() + "/no/dir/stats.json", "--",
        "true"},
       "cannot write the stats file"},
      {{"serve", "--scenario", good, "--ninja-port", port},
       "simulated NinjaRMM: cannot listen on 127.0.0.1:" + port + ": port unavailable"},
      {{"serve", "--scenario", good, "--salesforce-port", port},
       "simulated Salesforce: cannot listen on 127.0.0.1:" + port + ": port unavailable"},
  };
  for (const auto& c : cases) {
    const e2e::RunResult result = RunSim(dir, c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.message;
    EXPECT_THAT(result.err, AllOf(StartsWith("assetsync-sim: "), HasSubstr(c.message),
                                  MatchesRegex("[^\n]*\n")));
    EXPECT_THAT(result.out, IsEmpty());
  }
}

// Help needs no scenario, exits 0 and writes its usage to stdout only.
TEST(AssetsyncSimUsage, HelpGoesToStandardOutput) {
  const e2e::ScratchDir dir;
  for (const char* command : {"run", "serve"}) {
    const e2e::RunResult result = RunSim(dir, {command, "--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_THAT(result.out, StartsWith(std::string("Usage: assetsync-sim ") + command));
    EXPECT_THAT(result.err, IsEmpty());
  }
}

}  // namespace
