#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "os/process_runner.h"

extern char** environ;

namespace tolmira::os {
namespace {

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string seconds(std::chrono::milliseconds limit) {
  std::ostringstream text;
  text << static_cast<double>(limit.count()) / 1000.0;
  return text.str();
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    // Its own process group, so a time-out can stop everything it started.
    posix_spawnattr_setpgroup(&attributes_, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

int reap(pid_t child) {
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  return statusOf(waitStatus);
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  explicit PosixProcessRunner(std::chrono::milliseconds timeLimit) : timeLimit_(timeLimit) {}

  int run(const std::filesystem::path& program, const std::vector<std::string>& arguments) override {
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t child = 0;
    if (const int error =
            ::posix_spawn(&child, name.c_str(), setup.actions(), setup.attributes(), argv.data(), environ))
      throw ProcessError("The program \"" + name + "\" could not be started: " + reason(error) + ".");

    // A descriptor that becomes readable when the child exits, so the wait
    // can have a time limit without signals or polling.
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (watch < 0) return reap(child);  // no way to time it: wait as long as it takes
    const bool exited = waitForExit(watch);
    ::close(watch);
    if (!exited) {
      ::kill(-child, SIGKILL);
      reap(child);
      throw ProcessError("The program \"" + name + "\" did not finish within " + seconds(timeLimit_) +
                         " seconds and was stopped.");
    }
    return reap(child);
  }

 private:
  bool waitForExit(int watch) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeLimit_;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{watch, POLLIN, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return true;  // cannot watch: let reap() wait
    }
  }

  std::chrono::milliseconds timeLimit_;
};

}  // namespace

std::unique_ptr<ProcessRunner> makePosixProcessRunner(std::chrono::milliseconds timeLimit) {
  return std::make_unique<PosixProcessRunner>(timeLimit);
}

}  // namespace tolmira::os
