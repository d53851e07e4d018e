// Runs a program as a child process with an exact environment, for end-to-end tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct RunOptions {
  std::string workingDirectory = ".";
  std::vector<std::string> environment;  // "NAME=value" entries; the child sees only these
  std::vector<std::string> arguments;    // after the program's own name
  std::chrono::milliseconds timeLimit{std::chrono::seconds(30)};
};

struct RunResult {
  int exitStatus = -1;    // the status passed to exit; -1 when the child did not exit normally
  int signal = 0;         // the signal that ended the child, if one did
  bool timedOut = false;  // killed for running past the time limit
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs `program` with standard input empty and both outputs captured, and waits for it. A child
// still running at the time limit is killed. A program that cannot be started gives exit
// status 127.
RunResult runBinary(const std::string& program, const RunOptions& options);

}  // namespace e2e
