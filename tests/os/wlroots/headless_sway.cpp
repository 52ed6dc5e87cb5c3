#include "headless_sway.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tolmira::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kTestUser = "tolmira-test";

// The unprivileged account sway runs as when the tests run as root.
passwd* testUser() {
  if (passwd* user = getpwnam(kTestUser)) return user;
  if (std::system("useradd --create-home --shell /usr/sbin/nologin tolmira-test") != 0) {
    throw std::runtime_error("cannot create the test user tolmira-test for sway");
  }
  passwd* user = getpwnam(kTestUser);
  if (!user) throw std::runtime_error("the test user tolmira-test is missing");
  return user;
}

// Runs a program and answers its standard output and exit status.
std::pair<std::string, int> run(const std::string& commandLine) {
  std::string output;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return {"", -1};
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void restore(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

}  // namespace

HeadlessSway::HeadlessSway(int width, int height, const HeadlessSway* parent) {
  const bool root = geteuid() == 0;
  passwd* user = root ? testUser() : getpwuid(geteuid());
  if (!user) throw std::runtime_error("no user to run sway as");
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  const std::string home = user->pw_dir;

  char dirTemplate[] = "/tmp/tolmira-sway-XXXXXX";
  if (!mkdtemp(dirTemplate)) throw std::runtime_error("no runtime folder for sway");
  runtimeDir_ = dirTemplate;
  if (root && chown(runtimeDir_.c_str(), uid, gid) != 0)
    throw std::runtime_error("cannot hand the runtime folder over");
  chmod(runtimeDir_.c_str(), 0700);

  const std::string config = runtimeDir_ + "/config";
  {
    std::ofstream file(config);
    file << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
         << "default_border none\n"
         << "default_floating_border none\n"
         << "focus_follows_mouse no\n"
         << "xwayland disable\n";
  }
  chmod(config.c_str(), 0644);

  // Everything the child needs is made before the fork: it may not allocate.
  std::vector<std::string> variables = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home,
                                        "XDG_RUNTIME_DIR=" + runtimeDir_,    "WLR_RENDERER=pixman",
                                        "WLR_LIBINPUT_NO_DEVICES=1",         "XKB_DEFAULT_LAYOUT=us"};
  if (parent) {
    variables.push_back("WLR_BACKENDS=wayland");
    variables.push_back("WAYLAND_DISPLAY=" + parent->socketPath());
  } else {
    variables.push_back("WLR_BACKENDS=headless");
  }
  std::vector<const char*> environment;
  for (const std::string& variable : variables) environment.push_back(variable.c_str());
  environment.push_back(nullptr);
  const char* args[] = {"sway", "-c", config.c_str(), nullptr};
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork for sway");
  if (pid_ == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    // After the change of user, which clears it: sway goes with the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execve("/usr/bin/sway", const_cast<char* const*>(args), const_cast<char* const*>(environment.data()));
    _exit(127);
  }

  // Ready once both sockets are there and sway lists its output.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("sway ended while starting (is the sway package installed?)");
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(runtimeDir_, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) waylandDisplay_ = name;
      if (name.rfind("sway-ipc.", 0) == 0) ipcSocket_ = entry.path().string();
    }
    if (!waylandDisplay_.empty() && !ipcSocket_.empty()) {
      const auto [outputs, status2] = run("swaymsg -s " + shellQuoted(ipcSocket_) + " -t get_outputs 2>/dev/null");
      if (status2 == 0 && outputs.find("\"name\"") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (waylandDisplay_.empty() || ipcSocket_.empty()) {
    kill();
    throw std::runtime_error("sway did not become ready");
  }
  savedRuntimeDir_ = env("XDG_RUNTIME_DIR");
  savedWaylandDisplay_ = env("WAYLAND_DISPLAY");
  setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", waylandDisplay_.c_str(), 1);
}

HeadlessSway::~HeadlessSway() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill();
  }
  restore("XDG_RUNTIME_DIR", savedRuntimeDir_);
  restore("WAYLAND_DISPLAY", savedWaylandDisplay_);
  std::error_code ignored;
  fs::remove_all(runtimeDir_, ignored);
}

std::string HeadlessSway::command(const std::string& command) const {
  const auto [output, status] = run("swaymsg -s " + shellQuoted(ipcSocket_) + " " + shellQuoted(command) + " 2>&1");
  if (status != 0) throw std::runtime_error("sway refused '" + command + "': " + output);
  return output;
}

void HeadlessSway::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::vector<std::string> HeadlessSway::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + waylandDisplay_, "QT_QPA_PLATFORM=wayland",
          "QT_WAYLAND_DISABLE_WINDOWDECORATION=1"};
}

}  // namespace tolmira::testing
