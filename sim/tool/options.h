// The command line of assetsync-sim: its two subcommands, their options and their help texts.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace sim::tool {

// run --scenario FILE [--runs N] [--latency MS] [--dump FILE] [--stats FILE] -- COMMAND [ARGS...]
struct RunOptions {
  std::string scenario;
  int runs = 1;
  std::optional<int> latency_ms;  // both simulators; the scenario's own latency when absent
  std::string dump;               // empty: no dump
  std::string stats;              // empty: no traffic counts written
  std::vector<std::string> command;
};

// serve --scenario FILE [--salesforce-port N] [--ninja-port N]
struct ServeOptions {
  std::string scenario;
  int salesforce_port = 0;  // 0: any free port
  int ninja_port = 0;
};

enum class HelpTopic { kGeneral, kRun, kServe };

using Invocation = std::variant<HelpTopic, RunOptions, ServeOptions>;

// Reads the arguments that follow the program name. Options take their value as the next
// argument or after "=". A mistake gives a one-line error text.
platform::Result<Invocation> ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText(HelpTopic topic);

}  // namespace sim::tool
