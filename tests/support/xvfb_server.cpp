#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tolmira::testing {

XvfbServer::XvfbServer(int width, int height, bool framebufferFile) {
  if (framebufferFile) {
    std::string dir = (std::filesystem::temp_directory_path() / "tolmira-xvfb-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("no folder for the Xvfb frame buffer");
    framebufferDir_ = dir;
  }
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
    std::vector<const char*> args = {"Xvfb",     "-displayfd", fd.c_str(), "-nolisten", "tcp",
                                     "-noreset", "-nocursor",  "-screen",  "0",         screen.c_str()};
    if (!framebufferDir_.empty()) {
      args.push_back("-fbdir");
      args.push_back(framebufferDir_.c_str());
    }
    args.push_back(nullptr);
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
    if (!framebufferDir_.empty()) std::filesystem::remove_all(framebufferDir_);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  kill();
  if (!framebufferDir_.empty()) std::filesystem::remove_all(framebufferDir_);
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
