#include "xvfb_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tolmira::testing {

XvfbServer::XvfbServer(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("no pipe for Xvfb");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(ready[1]);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork for Xvfb");
  if (pid_ == 0) {
    close(ready[0]);
    // The server goes with the test, even when the test crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // -noreset: the server stays as it is when its last client leaves;
    // -nocursor: no pointer sprite in the screen's pixels.
    std::vector<const char*> args = {"Xvfb",      "-displayfd", fd.c_str(), "-nolisten",    "tcp",  "-noreset",
                                     "-nocursor", "-screen",    "0",        screen.c_str(), nullptr};
    execvp("Xvfb", const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd waitFor{ready[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (poll(&waitFor, 1, std::max(left, 1)) <= 0) break;
    char c;
    const ssize_t n = read(ready[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(ready[0]);
  if (number.empty()) {
    kill();
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() { kill(); }

void XvfbServer::pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void XvfbServer::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void XvfbServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace tolmira::testing
