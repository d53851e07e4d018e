/*
 * Implements the run and serve subcommands on top of Simulators. Both load the scenario through
 * StartFrom, which also keeps the parsed JSON so that JobVariables can read credentials from it.
 * Run opens the output files before any child starts. For each run it then snapshots the state,
 * clears the journals, counts traffic, runs the child and prints a summary of the difference.
 * Stats and dump are written after the loop. Serve blocks SIGINT and SIGTERM before the servers
 * start, waits for one of them, and then summarises everything since startup.
 */
#include "sim/tool/commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "sim/tool/child.h"
#include "sim/tool/environment.h"
#include "sim/tool/simulators.h"
#include "sim/tool/summary.h"

namespace sim::tool {
namespace {

// Chosen so that a demo shows each organisation the job creates, updates or flags.
constexpr const char* kLogLevel = "debug";

// Copies the whole inherited environment, so that ChildEnvironment can override only the simulator
// variables and keep the rest.
std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) out.emplace_back(*entry);
  return out;
}

// Prefixes the program name and returns `status`, so that callers can write `return Fail(...)`.
int Fail(std::ostream& err, const platform::Error& error, int status) {
  err << "assetsync-sim: " << error.text() << std::endl;
  return status;
}

// `scenario` is assigned only after a successful load. On a load error the result holds nullptr
// and `scenario` is left as it was.
platform::Result<std::unique_ptr<Simulators>> StartFrom(const std::string& path, Ports ports,
                                                        std::optional<int> latency_ms,
                                                        nlohmann::json& scenario) {
  auto [loaded, error] = LoadScenario(path);
  if (error) return {nullptr, error};
  scenario = std::move(loaded);
  return Simulators::Start(scenario, ports, latency_ms);
}

std::string Joined(const std::vector<std::string>& words) {
  return fmt::format("{}", fmt::join(words, " "));
}

// One run's entry of the stats file: what each simulator counted between `before` and `after`.
nlohmann::json RunStats(const Counts& before, const Counts& after, int exit_status) {
  // The counters only grow, so the difference gives one run's traffic: for example, 40 requests
  // before and 52 after give "requests": 12.
  const auto traffic = [](const ServerCounts& from, const ServerCounts& to) {
    return nlohmann::json{{"requests", to.requests - from.requests},
                          {"connections", to.connections - from.connections}};
  };
  return {{"exitStatus", exit_status},
          {"ninja", traffic(before.ninja, after.ninja)},
          {"salesforce", traffic(before.salesforce, after.salesforce)}};
}

// Opens `path` for writing when one was given; `what` names the file in the error.
platform::Error OpenOutput(const std::string& path, std::string_view what, std::ofstream& file) {
  // An empty path means the file was not asked for. The stream stays closed, and the is_open
  // checks in Run then skip writing.
  if (path.empty()) return {};
  file.open(path, std::ios::binary | std::ios::trunc);
  if (!file) return platform::Errorf("cannot write the {} file {}", what, path);
  return {};
}

// Writes `text` and a line end and closes the file; an error when any byte did not make it.
platform::Error WriteOutput(std::string_view text, const std::string& path, std::string_view what,
                            std::ofstream& file) {
  file << text << '\n';
  // Checking after close also catches failures while flushing buffered bytes, not only failures
  // from the << itself.
  file.close();
  if (!file) return platform::Errorf("cannot write the {} file {}", what, path);
  return {};
}

}  // namespace

int Run(const RunOptions& options, std::ostream& out, std::ostream& err) {
  nlohmann::json scenario;
  auto [simulators, error] = StartFrom(options.scenario, {}, options.latency_ms, scenario);
  if (error) return Fail(err, error, kUsageError);
  std::ofstream dump;
  // The output files are opened before the first run, so a bad path is reported before any time is
  // spent running the command.
  if (auto opened = OpenOutput(options.dump, "dump", dump)) return Fail(err, opened, kUsageError);
  std::ofstream stats;
  if (auto opened = OpenOutput(options.stats, "stats", stats)) {
    return Fail(err, opened, kUsageError);
  }
  nlohmann::json runs = nlohmann::json::array();
  // The environment is computed once, and every run gets the same one.
  const std::vector<std::string> environment = ChildEnvironment(
      ProcessEnvironment(),
      JobVariables(scenario, simulators->salesforce_url(), simulators->ninja_url()), kLogLevel);

  ChildStatus last;
  for (int run = 1; run <= options.runs; ++run) {
    out << fmt::format("── Run {} of {}: {}\n", run, options.runs, Joined(options.command))
        << std::flush;
    // The snapshot is taken before the journals are cleared and the counts are read, so the
    // summary and the stats cover only this run and not earlier runs.
    const Snapshot before = simulators->TakeSnapshot();
    simulators->ClearJournals();
    const Counts counted = simulators->TakeCounts();
    auto [status, run_error] = RunChild(options.command, environment);
    // A command that cannot be started ends everything with 127, the status a shell gives a
    // command it cannot run. No stats or dump are written in that case.
    if (run_error) return Fail(err, run_error, 127);
    last = status;
    runs.push_back(RunStats(counted, simulators->TakeCounts(), status.exit_status));
    const Summary summary =
        Summarise(before, simulators->TakeSnapshot(), simulators->TakeJournals());
    out << FormatSummary(summary, fmt::format("── Run {} of {} ended with exit status {}", run,
                                              options.runs, status.exit_status))
        << std::flush;
    // A child killed by SIGINT means Ctrl-C was pressed. The child received it and this process
    // ignored it, so the remaining runs are skipped. The status is still returned, for example
    // 130.
    if (status.signal == SIGINT) break;
  }
  if (stats.is_open()) {
    // Stats are written before the dump. A failure here returns 1 and no dump is written.
    if (auto written = WriteOutput(nlohmann::json{{"runs", runs}}.dump(2), options.stats, "stats", stats)) {
      return Fail(err, written, 1);
    }
  }
  if (dump.is_open()) {
    if (auto written = WriteOutput(simulators->Dump().dump(2), options.dump, "dump", dump)) {
      return Fail(err, written, 1);
    }
    out << "State of both simulators written to " << options.dump << '\n';
  }
  // options.runs is at least 1, so `last` always holds a real run's status: the final run's
  // status, or the interrupted run's status after a break.
  return last.exit_status;
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  // Blocked before any server thread starts, so that only sigwait below receives them.
  sigset_t stop;
  // Threads inherit the mask of the thread that creates them. Blocking the signals here keeps them
  // off the server threads, so they stay pending for sigwait.
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  nlohmann::json scenario;
  auto [simulators, error] =
      StartFrom(options.scenario, {options.salesforce_port, options.ninja_port}, {}, scenario);
  if (error) return Fail(err, error, kUsageError);
  // The baseline is taken right after startup, so the final summary covers every request served
  // while up.
  const Snapshot before = simulators->TakeSnapshot();
  out << "Simulated Salesforce: " << simulators->salesforce_url() << '\n'
      << "Simulated NinjaRMM:   " << simulators->ninja_url() << '\n'
      << "To run assetsync against them from another shell:\n\n"
      << ExportLines(JobVariables(scenario, simulators->salesforce_url(), simulators->ninja_url()))
      << "\nPress Ctrl-C to stop.\n"
      << std::flush;
  int received = 0;
  // Sleeps until SIGINT or SIGTERM is pending. Which of the two arrived does not change what
  // follows.
  sigwait(&stop, &received);
  out << '\n'
      << FormatSummary(Summarise(before, simulators->TakeSnapshot(), simulators->TakeJournals()),
                       "── Since start")
      << std::flush;
  // Stopping by either signal counts as success.
  return 0;
}

}  // namespace sim::tool
