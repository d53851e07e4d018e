/*
 * Starts a program as a child process whose standard input is /dev/null and whose standard output
 * and error each go to their own pipe, then collects both streams and the exit status. The parent
 * takes one deadline before forking; both reading the pipes (`drain`) and waiting for the child
 * (`reap`) stop at it. Passing it in either step kills the child with SIGKILL and waits for it, so
 * no zombie is left. When pipe creation or fork fails, the result carries exit status 127 and the
 * system error text in `err`.
 */
#include "tests/e2e/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends are -1 when `makePipe` fails, so callers only need to test `read`.
struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe makePipe() {
  std::array<int, 2> fds{-1, -1};
  // O_CLOEXEC keeps the original pipe ends out of the exec'ed program. The copies `dup2` makes
  // onto 1 and 2 do not carry the flag, so they survive execve.
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return {};
  return {fds[0], fds[1]};
}

// Resets to -1, so calling it twice, or on an fd that never opened, does nothing.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pointers alias the strings' buffers, so `texts` must outlive the result and stay unchanged.
// The trailing null is the terminator execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void execChild(const char* directory, const Pipe& out, const Pipe& err,
                            char* const* argv, char* const* envp) {
  // Exit code 127 is the same status the parent reports for its own start-up failures, so a failed
  // chdir or execve looks alike to callers.
  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0 || ::dup2(out.write, STDOUT_FILENO) < 0 ||
      ::dup2(err.write, STDERR_FILENO) < 0 || ::chdir(directory) != 0) {
    ::_exit(127);
  }
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// Clamps at zero so poll returns at once after the deadline instead of blocking. A deadline 20 ms
// past gives -20, then 0.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Reads both pipes until they close or the deadline passes; false on the deadline.
bool drain(int& outFd, int& errFd, RunResult& result, Clock::time_point deadline) {
  std::array<char, 4096> buffer{};
  while (outFd >= 0 || errFd >= 0) {
    // poll ignores an entry whose fd is negative, so a stream that has already closed stays in the
    // array harmlessly.
    std::array<pollfd, 2> fds{pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
    const int ready = ::poll(fds.data(), fds.size(), remainingMs(deadline));
    // An interrupted poll retries with a freshly computed timeout.
    if (ready < 0 && errno == EINTR) continue;
    // A result of 0 means the timeout expired; any other error is reported to the caller as a
    // timeout too.
    if (ready <= 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // At end of stream poll sets POLLHUP, so the read below returns 0 and the fd is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      int& fd = i == 0 ? outFd : errFd;
      std::string& sink = i == 0 ? result.out : result.err;
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        sink.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        closeFd(fd);
      }
    }
  }
  return true;
}

// Waits for the child until the deadline; false when it is still running then.
bool reap(pid_t pid, int& status, Clock::time_point deadline) {
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // Any waitpid error other than EINTR also ends the wait.
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    // WNOHANG polling every 5 ms stands in for a blocking wait that cannot time out.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

RunResult runBinary(const std::string& program, const RunOptions& options) {
  RunResult result;
  // `program` is both argv[0] and the execve path, so it must be a path; execve does no PATH
  // search.
  std::vector<std::string> args{program};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  // Copied because `pointers` needs mutable strings.
  std::vector<std::string> env = options.environment;
  const std::vector<char*> argv = pointers(args);
  const std::vector<char*> envp = pointers(env);

  Pipe out = makePipe();
  Pipe err = makePipe();
  if (out.read < 0 || err.read < 0) {
    // Closes whichever pipe was created before the other failed.
    for (int* fd : {&out.read, &out.write, &err.read, &err.write}) closeFd(*fd);
    result.exitStatus = 127;
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  // Taken before fork, so the time limit covers the whole run.
  const auto deadline = Clock::now() + options.timeLimit;
  const pid_t pid = ::fork();
  if (pid == 0) {
    execChild(options.workingDirectory.c_str(), out, err, argv.data(), envp.data());
  }
  // The parent must drop its write ends, or the reads would never see end of stream after the
  // child exits.
  closeFd(out.write);
  closeFd(err.write);
  if (pid < 0) {
    closeFd(out.read);
    closeFd(err.read);
    result.exitStatus = 127;
    result.err = std::string("fork: ") + std::strerror(errno);
    return result;
  }

  int status = 0;
  // When `drain` times out, `reap` is skipped. The blocking waitpid after the kill collects the
  // SIGKILL status, so `signal` gets set and `exitStatus` stays -1.
  if (!drain(out.read, err.read, result, deadline) || !reap(pid, status, deadline)) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  closeFd(out.read);
  closeFd(err.read);
  // A child that called exit(3) gives exitStatus 3 and signal 0.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace e2e
