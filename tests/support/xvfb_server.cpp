#include "tests/support/xvfb_server.h"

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
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>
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
// dies with this process even when the test crashes. A program that cannot
// be run is reported here, not as a later silence.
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
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    for (const auto& [from, to] : keep) {
      // dup2 onto itself would keep the close-on-exec flag.
      if (from == to)
        ::fcntl(to, F_SETFD, 0);
      else
        ::dup2(from, to);
    }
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
    throw std::runtime_error(command[0] + " could not be started: " + std::strerror(error) +
                             (command[0] == "Xvfb" ? " (is the xvfb package installed?)" : ""));
  }
  return child;
}

// Asks `child` to end, lets a stopped one go on so that it can, and kills
// it when it has not ended within two seconds.
void end(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  ::kill(child, SIGCONT);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    const pid_t ended = ::waitpid(child, nullptr, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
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
void waitForWindowManager(const std::string& display, Clock::time_point deadline) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  struct Disconnect {
    xcb_connection_t* connection;
    ~Disconnect() { xcb_disconnect(connection); }
  } disconnect{connection};
  if (xcb_connection_has_error(connection)) throw std::runtime_error("cannot connect to " + display);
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
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, bool framebufferFile)
    : XvfbServer(Options{.width = width, .height = height, .framebufferFile = framebufferFile, .setDisplay = true}) {}

XvfbServer::XvfbServer(Options options) {
  const auto deadline = Clock::now() + options.startLimit;
  if (options.framebufferFile) {
    std::string dir = (std::filesystem::temp_directory_path() / "tolmira-xvfb-XXXXXX").string();
    if (!::mkdtemp(dir.data())) throw std::runtime_error("no folder for the Xvfb frame buffer");
    framebufferDir_ = dir;
  }
  try {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for Xvfb");
    // -noreset: the server stays as it is when its last client leaves (a
    // client connecting just after another left is not dropped);
    // -nocursor: no pointer sprite in the screen's pixels.
    std::vector<std::string> command = {
        "Xvfb",      "-displayfd",
        "3",         "-nolisten",
        "tcp",       "-noreset",
        "-nocursor", "-screen",
        "0",         std::to_string(options.width) + "x" + std::to_string(options.height) + "x24"};
    if (!framebufferDir_.empty()) {
      command.push_back("-fbdir");
      command.push_back(framebufferDir_);
    }
    try {
      // The pipe's write end becomes descriptor 3 in Xvfb.
      server_ = spawn(command, {{ready[1], 3}});
      ::close(ready[1]);
      display_ = readDisplayNumber(ready[0], deadline);
      ::close(ready[0]);
    } catch (...) {
      if (server_ < 0) ::close(ready[1]);
      ::close(ready[0]);
      throw;
    }
    if (options.windowManager) {
      windowManager_ = spawn({"openbox", "--sm-disable"}, {}, {"DISPLAY=" + display_});
      waitForWindowManager(display_, deadline);
    }
  } catch (...) {
    stopAll();
    throw;
  }
  if (options.setDisplay) ::setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() { stopAll(); }

void XvfbServer::stopAll() {
  end(windowManager_);
  windowManager_ = -1;
  end(server_);
  server_ = -1;
  if (!framebufferDir_.empty()) std::filesystem::remove_all(framebufferDir_);
  framebufferDir_.clear();
}

void XvfbServer::paintBehindTheServersBack(int x, int y, int width, int height, std::uint32_t rgb) {
  if (framebufferDir_.empty()) throw std::runtime_error("this Xvfb keeps its frame buffer to itself");
  // The file is an XWD image: a big-endian header (its size at word 0, the
  // bytes per line at word 12, the colour count at word 19), 12 bytes per
  // colour, then the pixels as the server keeps them (BGRX here).
  const std::string file = framebufferDir_ + "/Xvfb_screen0";
  const int fd = open(file.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + file);
  std::uint8_t header[80];
  if (pread(fd, header, sizeof header, 0) != ssize_t(sizeof header)) {
    close(fd);
    throw std::runtime_error("short XWD header");
  }
  const auto word = [&](int i) {
    return std::uint32_t(header[i * 4]) << 24 | std::uint32_t(header[i * 4 + 1]) << 16 |
           std::uint32_t(header[i * 4 + 2]) << 8 | header[i * 4 + 3];
  };
  const off_t pixels = off_t(word(0)) + off_t(word(19)) * 12;
  const off_t bytesPerLine = word(12);
  std::vector<std::uint8_t> line(std::size_t(width) * 4);
  for (int i = 0; i < width; ++i) {
    line[i * 4] = std::uint8_t(rgb);
    line[i * 4 + 1] = std::uint8_t(rgb >> 8);
    line[i * 4 + 2] = std::uint8_t(rgb >> 16);
    line[i * 4 + 3] = 0;
  }
  bool written = true;
  for (int row = y; row < y + height; ++row) {
    written = written &&
              pwrite(fd, line.data(), line.size(), pixels + row * bytesPerLine + off_t(x) * 4) == ssize_t(line.size());
  }
  close(fd);
  if (!written) throw std::runtime_error("cannot write the frame buffer");
}

void XvfbServer::pause() {
  if (server_ > 0) ::kill(server_, SIGSTOP);
}

void XvfbServer::resume() {
  if (server_ > 0) ::kill(server_, SIGCONT);
}

void XvfbServer::kill() {
  if (server_ <= 0) return;
  ::kill(server_, SIGKILL);
  while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
  }
  server_ = -1;
}

}  // namespace tolmira::testing
