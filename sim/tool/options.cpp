/*
 * Parses the command line into an Invocation: a help topic, RunOptions or ServeOptions.
 * ParseArguments picks the subcommand from the first word. ParseRun and ParseServe then walk the
 * rest with a Cursor, which accepts both "--name value" and "--name=value". ReadNumber
 * range-checks numeric values with a uniform error message. The help texts live here and are
 * handed out by HelpText.
 */
#include "sim/tool/options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace sim::tool {
namespace {

constexpr std::string_view kGeneralHelp = R"(Usage: assetsync-sim COMMAND [OPTIONS]

Runs the simulated Salesforce and NinjaRMM on loopback ports, seeded from a scenario file,
so that assetsync can be tried without touching the real services.

Commands:
  run     start both simulators, run a program against them, summarise what changed
  serve   start both simulators and keep them up until interrupted

Run 'assetsync-sim COMMAND --help' for a command's options.
)";

constexpr std::string_view kRunHelp =
    R"(Usage: assetsync-sim run --scenario FILE [OPTIONS] -- COMMAND [ARGS...]

Starts both simulators, then runs COMMAND with the environment assetsync needs to reach them
(SALESFORCE_LOGIN_URL, NINJA_BASE_URL, SALESFORCE_LIGHTNING_URL and the credentials of the
scenario's first Salesforce user and first NinjaRMM client; LOG_LEVEL=debug unless already
set). COMMAND's output passes through; after each run a summary of what changed in each
service is printed. The exit status is that of the last run.

Options:
  --scenario FILE   scenario file (JSON, see sim/README.md); required
  --runs N          run COMMAND N times on the same simulated state (default 1)
  --latency MS      delay every answer of both simulators by MS milliseconds
  --dump FILE       write the final state of both simulators to FILE as JSON
  --stats FILE      write each run's exit status and, per simulator, the requests received and
                    TCP connections accepted during it to FILE as JSON (for benchmarks)
  --help            show this help
)";

constexpr std::string_view kServeHelp = R"(Usage: assetsync-sim serve --scenario FILE [OPTIONS]

Starts both simulators and prints the shell 'export' lines that point assetsync at them.
Stops on Ctrl-C (SIGINT) or SIGTERM and prints a summary of what changed meanwhile.

Options:
  --scenario FILE        scenario file (JSON, see sim/README.md); required
  --salesforce-port N    port of the simulated Salesforce (default: any free port)
  --ninja-port N         port of the simulated NinjaRMM (default: any free port)
  --help                 show this help
)";

// from_chars rejects a leading '+' or space and reports overflow as an error. The end check
// rejects trailing text. For example, "12ms" stops at 'm' and fails, "0" fails for --runs (low 1),
// and "" fails through the empty check.
platform::Result<int> ReadNumber(std::string_view option, std::string_view text, int low,
                                 int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return {0, platform::Errorf("{} expects a whole number from {} to {}, not '{}'", option, low,
                                high, text)};
  }
  return {value, {}};
}

// Walks the arguments of one subcommand, handing out options and their values.
class Cursor {
 public:
  // `first` is 1 so that the subcommand word itself is skipped.
  Cursor(const std::vector<std::string>& arguments, std::size_t first)
      : arguments_(arguments), next_(first) {}

  bool Done() const { return next_ >= arguments_.size(); }
  // The rest after "--".
  std::vector<std::string> Rest() {
    // Moving next_ to the end makes Done true, so nothing is handed out twice.
    std::vector<std::string> rest(arguments_.begin() + static_cast<std::ptrdiff_t>(next_),
                                  arguments_.end());
    next_ = arguments_.size();
    return rest;
  }
  // Takes the next argument, splitting "--name=value" into name and value.
  std::string TakeName() {
    // Only arguments starting with "--" are split: "--runs=3" gives "--runs" with a pending "3",
    // and "--dump=" gives an empty pending value. "-h=x" is kept whole.
    std::string argument = arguments_[next_++];
    if (const std::size_t eq = argument.find('=');
        argument.starts_with("--") && eq != std::string::npos) {
      inline_value_ = argument.substr(eq + 1);
      argument.resize(eq);
    }
    return argument;
  }
  platform::Result<std::string> TakeValue(std::string_view option) {
    // A pending inline value is used first and then cleared, so that it cannot attach to a later
    // option.
    if (inline_value_) {
      std::string value = std::move(*inline_value_);
      inline_value_.reset();
      return {std::move(value), {}};
    }
    if (Done()) return {{}, platform::Errorf("{} expects a value", option)};
    return {arguments_[next_++], {}};
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_;
  std::optional<std::string> inline_value_;
};

// Leftover words get a different message from unknown options, because under run they are most
// likely a command given without "--".
platform::Error Unknown(std::string_view subcommand, std::string_view argument) {
  if (argument.starts_with("-")) {
    return platform::Errorf("unknown option '{}' for {} (see assetsync-sim {} --help)", argument,
                            subcommand, subcommand);
  }
  if (subcommand == "run") {
    return platform::Errorf("unexpected argument '{}': put the command to run after '--'",
                            argument);
  }
  return platform::Errorf("unexpected argument '{}' for {}", argument, subcommand);
}

platform::Result<Invocation> ParseRun(const std::vector<std::string>& arguments) {
  RunOptions options;
  Cursor cursor(arguments, 1);
  bool separator = false;
  // The loop stops at "--", so everything after it is the command, even words that look like
  // options.
  while (!cursor.Done() && !separator) {
    const std::string name = cursor.TakeName();
    if (name == "--help" || name == "-h") return {HelpTopic::kRun, {}};
    if (name == "--") {
      separator = true;
      continue;
    }
    if (name != "--scenario" && name != "--runs" && name != "--latency" && name != "--dump" &&
        name != "--stats") {
      return {{}, Unknown("run", name)};
    }
    auto [value, error] = cursor.TakeValue(name);
    if (error) return {{}, error};
    if (name == "--scenario") {
      options.scenario = value;
    } else if (name == "--dump") {
      options.dump = value;
    } else if (name == "--stats") {
      options.stats = value;
    } else {
      const bool runs = name == "--runs";
      // --runs takes 1 to 1000, and --latency takes 0 to 600,000 ms (ten minutes).
      auto [number, number_error] = ReadNumber(name, value, runs ? 1 : 0, runs ? 1000 : 600'000);
      if (number_error) return {{}, number_error};
      if (runs) {
        options.runs = number;
      } else {
        options.latency_ms = number;
      }
    }
  }
  // These checks come after the loop, so options may appear in any order. A repeated option keeps
  // its last value.
  if (options.scenario.empty()) return {{}, platform::Error::New("run needs --scenario FILE")};
  // Without "--" the cursor is already done, so Rest is empty and the missing-command error
  // follows.
  options.command = cursor.Rest();
  if (options.command.empty()) {
    return {{},
            platform::Error::New("run needs a command after '--', e.g. -- build/src/assetsync")};
  }
  return {std::move(options), {}};
}

platform::Result<Invocation> ParseServe(const std::vector<std::string>& arguments) {
  ServeOptions options;
  Cursor cursor(arguments, 1);
  while (!cursor.Done()) {
    const std::string name = cursor.TakeName();
    if (name == "--help" || name == "-h") return {HelpTopic::kServe, {}};
    if (name != "--scenario" && name != "--salesforce-port" && name != "--ninja-port") {
      return {{}, Unknown("serve", name)};
    }
    auto [value, error] = cursor.TakeValue(name);
    if (error) return {{}, error};
    if (name == "--scenario") {
      options.scenario = value;
      continue;
    }
    // Ports range from 0 to 65535. The help text gives 0 and an unset port as any free port.
    auto [port, port_error] = ReadNumber(name, value, 0, std::numeric_limits<std::uint16_t>::max());
    if (port_error) return {{}, port_error};
    (name == "--salesforce-port" ? options.salesforce_port : options.ninja_port) = port;
  }
  if (options.scenario.empty()) return {{}, platform::Error::New("serve needs --scenario FILE")};
  return {std::move(options), {}};
}

}  // namespace

platform::Result<Invocation> ParseArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return {{}, platform::Error::New("missing command: run or serve (see assetsync-sim --help)")};
  }
  const std::string& command = arguments.front();
  // "help" as a word is accepted only in first position; after a subcommand only --help and -h
  // count.
  if (command == "--help" || command == "-h" || command == "help") {
    return {HelpTopic::kGeneral, {}};
  }
  if (command == "run") return ParseRun(arguments);
  if (command == "serve") return ParseServe(arguments);
  return {{},
          platform::Errorf("unknown command '{}': expected run or serve (see assetsync-sim "
                           "--help)",
                           command)};
}

std::string HelpText(HelpTopic topic) {
  // kGeneral breaks out of the switch, so the general text is returned after it for kGeneral and
  // for any value outside the enum.
  switch (topic) {
    case HelpTopic::kRun:
      return std::string(kRunHelp);
    case HelpTopic::kServe:
      return std::string(kServeHelp);
    case HelpTopic::kGeneral:
      break;
  }
  return std::string(kGeneralHelp);
}

}  // namespace sim::tool
