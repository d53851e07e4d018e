// The two subcommands of assetsync-sim, each returning the process exit status.
#pragma once

#include <ostream>

#include "sim/tool/options.h"

namespace sim::tool {

// Exit status of a mistake in the command line, the scenario or the ports.
inline constexpr int kUsageError = 2;

// Starts the simulators, runs the command options.runs times with a summary after each run,
// writes the dump if asked; returns the last run's status (127 when the command cannot start).
int Run(const RunOptions& options, std::ostream& out, std::ostream& err);

// Starts the simulators, prints the export lines, waits for SIGINT or SIGTERM, then prints the
// summary of everything since the start.
int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sim::tool
