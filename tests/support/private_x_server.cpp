#include "tests/support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace tolmira::testing {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Starts `command` found on the PATH; `keep` maps descriptors into it. It
// dies with this process even when the test crashes.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::pair<int, int>>& keep,
            const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<std::string> copies = command;
  std::vector<char*> argv;
  for (auto& part : copies) argv.push_back(part.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  for (const auto& extra : extraEnvironment) environment.push_back(extra);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    for (const auto& [from, to] : keep) ::dup2(from, to);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  const bool failed = ::read(report[0], &error, sizeof error) == sizeof error;
  ::close(report[0]);
  if (failed) {
    ::waitpid(child, nullptr, 0);
    throw std::runtime_error(command[0] + " could not be started: " + std::strerror(error));
  }
  return child;
}

void stop(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd, Clock::time_point deadline) {
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
    if (ready <= 0) throw std::runtime_error("Xvfb did not report its display in time");
    char buffer[32];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) throw std::runtime_error("Xvfb exited before reporting its display");
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return ":" + text.substr(0, text.find('\n'));
}

// Waits until a window manager announces itself on the root window
// (_NET_SUPPORTING_WM_CHECK), watching property changes with a deadline.
void waitForWindowManager(xcb_connection_t* connection, Clock::time_point deadline) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
  const xcb_atom_t check = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  auto announced = [&] {
    auto* reply = xcb_get_property_reply(connection,
                                         xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return found;
  };
  while (!announced()) {
    pollfd entry{xcb_get_file_descriptor(connection), POLLIN, 0};
    if (::poll(&entry, 1, millisecondsLeft(deadline)) <= 0)
      throw std::runtime_error("the window manager did not start in time");
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
  }
  const uint32_t none = 0;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &none);
  xcb_flush(connection);
}

}  // namespace

std::unique_ptr<PrivateXServer> PrivateXServer::start(Options options, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for Xvfb");
  std::unique_ptr<PrivateXServer> server(new PrivateXServer);
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  try {
    // The pipe's write end becomes descriptor 3 in Xvfb.
    server->server_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen}, {{pipe[1], 3}});
    ::close(pipe[1]);
    server->display_ = readDisplayNumber(pipe[0], deadline);
    ::close(pipe[0]);
  } catch (...) {
    ::close(pipe[0]);
    throw;
  }
  // Held open for the server's life: Xvfb may drop a client that connects
  // right after another one disconnected, such as the program under test.
  server->connection_ = xcb_connect(server->display_.c_str(), nullptr);
  if (xcb_connection_has_error(server->connection_)) throw std::runtime_error("cannot connect to " + server->display_);
  if (options.windowManager) {
    server->windowManager_ = spawn({"openbox", "--sm-disable"}, {}, {"DISPLAY=" + server->display_});
    waitForWindowManager(server->connection_, deadline);
  }
  return server;
}

PrivateXServer::~PrivateXServer() {
  if (connection_) xcb_disconnect(connection_);
  stop(windowManager_);
  stop(server_);
}

}  // namespace tolmira::testing
