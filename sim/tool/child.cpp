/*
 * Starts a command with posix_spawnp and waits for it, turning its wait status into the exit
 * status a shell would report. RunChild copies the command and environment into strings it owns,
 * so that Pointers can hand out the mutable, nullptr-terminated char* arrays posix_spawnp takes.
 * Attributes resets the child's signal handling, and IgnoreInterrupts keeps this process alive
 * through Ctrl-C while the child runs. Both are scoped objects whose destructors undo their setup
 * when RunChild returns, on success and on every error path.
 */
#include "sim/tool/child.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace sim::tool {
namespace {

// The pointers point into the strings of `texts`, so those strings must stay alive and unchanged
// while the array is in use. The final nullptr is the terminator that argv and envp lists need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Ignores SIGINT and SIGQUIT while alive, restoring the previous handlers after.
class IgnoreInterrupts {
 public:
  // The previous actions are saved into interrupt_ and quit_ so that the destructor can put them
  // back exactly.
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// Spawn attributes giving the child default dispositions and an empty signal mask, whatever this
// process ignores or blocks.
class Attributes {
 public:
  // A disposition set to ignore survives exec, so without setsigdefault the child would inherit
  // the SIG_IGN that IgnoreInterrupts sets. The two flags are needed; without them the default set
  // and the mask are not applied.
  Attributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~Attributes() { posix_spawnattr_destroy(&attributes_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

platform::Result<ChildStatus> RunChild(const std::vector<std::string>& command,
                                       const std::vector<std::string>& environment) {
  if (command.empty()) return {{}, platform::Error::New("no command to run")};
  // These are copies because Pointers needs non-const char data.
  std::vector<std::string> arguments = command;
  std::vector<std::string> variables = environment;
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(variables);
  const Attributes attributes;
  const IgnoreInterrupts ignore;
  pid_t pid = 0;
  if (const int error =
          posix_spawnp(&pid, argv[0], nullptr, attributes.get(), argv.data(), envp.data())) {
    return {{}, platform::Errorf("cannot run {}: {}", command.front(), std::strerror(error))};
  }
  int status = 0;
  // The wait is retried when a signal interrupts it. Any other failure is reported, although the
  // child was started.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return {{},
              platform::Errorf("cannot wait for {}: {}", command.front(), std::strerror(errno))};
    }
  }
  // For example, a child killed by SIGTERM (15) gives {143, 15}.
  if (WIFSIGNALED(status)) return {{128 + WTERMSIG(status), WTERMSIG(status)}, {}};
  return {{WEXITSTATUS(status), 0}, {}};
}

}  // namespace sim::tool
