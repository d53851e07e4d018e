// Running the command under test as a child process.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace sim::tool {

struct ChildStatus {
  int exit_status = 0;  // as a shell reports it: the exit code, or 128 + the signal
  int signal = 0;       // the signal that ended the child, 0 when it exited
};

// Runs `command` (looked up in PATH unless it names a path) with exactly `environment`, its
// standard streams shared with this process, and waits for it. Ctrl-C and Ctrl-\ reach the child
// and are ignored here meanwhile, as a shell's foreground job would have it. Fails only when the
// command cannot be started.
platform::Result<ChildStatus> RunChild(const std::vector<std::string>& command,
                                       const std::vector<std::string>& environment);

}  // namespace sim::tool
