// Our capture pipeline on a GNOME (mutter) desktop against the same pipeline
// on X11 and against GStreamer reading the same screen cast, in one run, on
// the same moving content at the same size:
//
//   jpeg     mutter → PipeWire → our JPEG pipeline, CPU a picture, against
//            our X11 pipeline (Xvfb, same scene) and against
//            `gst-launch-1.0 pipewiresrc path=<node> ! videoconvert ! jpegenc` (4:2:0)
//            on a screen cast of the same monitor
//   still    our pipeline on mutter with nothing moving: share of a core
//   latency  a block turning black or white in a client → the encoded
//            picture that first shows it, on mutter and on X11
//
// CPU is user + system time of every thread of this process (ours) or of the
// gst-launch child (theirs). The scene programs are children and count for
// neither; so do mutter and the X server.
//
// Run on the headless GNOME desktop:
//   scripts/with-headless-gnome.sh --size 1920x1200 -- build/bin/wayland_pipeline_bench [seconds, default 10]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop_scene.h"
#include "host/capture/tolmira_screen_capture.h"
#include "os/h264_compression.h"
#include "os/jpeg_encoder.h"
#include "os/screen_capturer.h"
#include "os/testing/manual_queues.h"
#include "os/wayland/mutter_session.h"
#include "os/wayland/wayland_desktop.h"
#include "scene_programs.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using tolmira::host::CaptureSettings;

double cpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
double selfCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpuSeconds(usage);
}
long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec;
}
double now() { return double(monotonicNanos()) / 1e9; }

// A child whose standard output is read line by line on a thread of its own.
class Child {
 public:
  explicit Child(const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
    reader_ = std::thread([this, fd = fds[0]] {
      FILE* in = fdopen(fd, "r");
      char line[256];
      while (in && std::fgets(line, sizeof line, in)) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
      }
      if (in) std::fclose(in);
    });
  }
  ~Child() { end(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Ends it with `signal`, waits; its CPU time.
  double end(int signal) {
    if (pid_ <= 0) return cpu_;
    kill(pid_, signal);
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    return cpu_ = cpuSeconds(usage);
  }
  bool waitForLine(const std::string& wanted, std::chrono::seconds limit) {
    const double until = now() + double(limit.count());
    while (now() < until) {
      {
        std::lock_guard lock(mutex_);
        for (const std::string& line : lines_) {
          if (line.rfind(wanted, 0) == 0) return true;
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  double cpu_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The block at the screen's centre in an encoded picture's source: 1 white,
// 0 black, -1 neither (not yet drawn, or scaled away).
int blockColour(const tolmira::os::Picture& picture) {
  const std::uint8_t* p =
      picture.data + std::ptrdiff_t(picture.height / 2) * picture.stride + std::ptrdiff_t(picture.width / 2) * 4;
  if (p[0] > 230 && p[1] > 230 && p[2] > 230) return 1;
  if (p[0] < 25 && p[1] < 25 && p[2] < 25) return 0;
  return -1;
}

// Counts what the JPEG encoder makes and notes when the block first shows
// a new colour, around the real encoder.
class WatchingJpeg final : public tolmira::os::JpegEncoder {
 public:
  struct Seen {
    long long nanos;
    int colour;
  };
  std::unique_ptr<tolmira::os::JpegEncoder> real = tolmira::os::makeTurboJpegEncoder();
  std::atomic<long> pictures{0}, bytes{0};
  std::mutex mutex;
  std::vector<Seen> changes;

  std::optional<std::vector<std::uint8_t>> encode(const tolmira::os::Picture& picture, double quality) override {
    auto out = real->encode(picture, quality);
    if (!out) return out;
    ++pictures;
    bytes += long(out->size());
    const int colour = blockColour(picture);
    if (colour >= 0 && colour != lastColour_) {
      std::lock_guard lock(mutex);
      changes.push_back({monotonicNanos(), colour});
    }
    lastColour_ = colour;
    return out;
  }

 private:
  int lastColour_ = -1;  // on the capture queue
};

struct Run {
  long pictures = 0;
  long bytes = 0;
  double cpu = 0;
  double seconds = 0;
  std::vector<WatchingJpeg::Seen> changes;
  double msPerPicture() const { return pictures ? cpu * 1000 / double(pictures) : 0; }
  double coreShare() const { return seconds > 0 ? cpu / seconds : 0; }
};

// Our JPEG pipeline for `seconds` on `capturer`, as the host runs it.
Run runOurs(tolmira::os::ScreenCapturer& capturer, double seconds) {
  tolmira::os::testing::ManualMainQueue mainQueue;
  WatchingJpeg jpeg;
  auto h264 = tolmira::os::makeX264SessionFactory();
  auto queue = tolmira::os::makeThreadSerialQueue("bench-capture");
  auto capture = tolmira::host::TolmiraScreenCapture::create(
      {capturer, jpeg, *h264, *queue, mainQueue},
      [](const tolmira::os::Error& e) { std::fprintf(stderr, "capture stopped: %s\n", e.description.c_str()); },
      [](std::vector<std::uint8_t>) {});
  CaptureSettings settings;
  settings.jpegQuality = 80;
  settings.showCursor = false;
  settings.maxWidth = 4096;  // the whole screen, unscaled, on both desktops
  settings.maxHeight = 4096;
  capture->configure(settings, [](std::optional<tolmira::os::Error>) {});
  bool started = false;
  capture->start([&](std::optional<tolmira::os::Error> e) {
    if (e) std::fprintf(stderr, "start failed: %s\n", e->description.c_str());
    mainQueue.post([&started] { started = true; });
  });
  mainQueue.runUntil([&] { return started; });
  mainQueue.runUntil([] { return false; }, 1s);  // warm-up
  const long picturesBefore = jpeg.pictures, bytesBefore = jpeg.bytes;
  const double cpuBefore = selfCpu(), start = now();
  mainQueue.runUntil([] { return false; }, std::chrono::milliseconds(long(seconds * 1000)));
  Run run;
  run.cpu = selfCpu() - cpuBefore;
  run.seconds = now() - start;
  run.pictures = jpeg.pictures - picturesBefore;
  run.bytes = jpeg.bytes - bytesBefore;
  {
    std::lock_guard lock(jpeg.mutex);
    run.changes = jpeg.changes;
  }
  capture->stop();
  capture.reset();
  queue.reset();
  mainQueue.runUntilIdle();
  return run;
}

// The PipeWire node of a fresh screen cast of mutter's primary monitor, kept
// while `session` lives.
std::uint32_t openScreenCast(std::shared_ptr<tolmira::os::wayland::MutterBus> bus,
                             std::shared_ptr<tolmira::os::wayland::MutterSession>& session) {
  using namespace tolmira::os::wayland;
  auto monitors = mutterMonitors();
  if (auto* failure = std::get_if<std::string>(&monitors)) throw std::runtime_error(*failure);
  auto node = std::make_shared<std::promise<std::uint32_t>>();
  MutterSession::Callbacks callbacks;
  callbacks.streamReady = [node](int /*remoteFd*/, std::uint32_t id) {
    try {
      node->set_value(id);
    } catch (const std::future_error&) {
    }
  };
  auto opened = MutterSession::open(bus, std::get<std::vector<MutterMonitor>>(monitors).front(), false, callbacks);
  if (auto* failure = std::get_if<std::string>(&opened)) throw std::runtime_error(*failure);
  session = std::get<std::shared_ptr<MutterSession>>(opened);
  auto future = node->get_future();
  if (future.wait_for(10s) != std::future_status::ready) throw std::runtime_error("mutter named no node");
  return future.get();
}

long jpegPicturesIn(const std::string& path, long* bytes) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  *bytes = long(data.size());
  long count = 0;
  // FF D8 cannot occur inside a JPEG's coded data: each is a picture's start.
  for (std::size_t i = 0; i + 2 < data.size(); ++i) {
    if (std::uint8_t(data[i]) == 0xFF && std::uint8_t(data[i + 1]) == 0xD8 && std::uint8_t(data[i + 2]) == 0xFF) {
      ++count;
    }
  }
  return count;
}

// GStreamer on the same screen cast for `seconds` after a one-second warm-up
// (CPU from /proc at both ends, pictures from the file at both ends).
Run runGstreamer(std::uint32_t node, double seconds) {
  const std::string out = "/tmp/tolmira-bench-gst-" + std::to_string(getpid()) + ".mjpeg";
  Child gst({"gst-launch-1.0", "-q", "-e", "pipewiresrc", "path=" + std::to_string(node), "!", "videoconvert", "!",
             // 4:2:0 like ours, so both encode about the same bytes.
             "video/x-raw,format=I420", "!", "jpegenc", "quality=80", "!", "filesink", "buffer-mode=2",
             "location=" + out});
  const auto childCpu = [&] {
    std::ifstream stat("/proc/" + std::to_string(gst.pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  };
  std::this_thread::sleep_for(1s);
  long bytesBefore = 0;
  const long picturesBefore = jpegPicturesIn(out, &bytesBefore);
  const double cpuBefore = childCpu(), start = now();
  std::this_thread::sleep_for(std::chrono::milliseconds(long(seconds * 1000)));
  Run run;
  run.cpu = childCpu() - cpuBefore;
  run.seconds = now() - start;
  gst.end(SIGINT);
  long bytesAfter = 0;
  run.pictures = jpegPicturesIn(out, &bytesAfter) - picturesBefore;
  run.bytes = bytesAfter - bytesBefore;
  std::remove(out.c_str());
  if (run.pictures <= 0) std::fprintf(stderr, "gst-launch made no pictures\n");
  return run;
}

std::string cpuLine(const char* name, const Run& run) {
  char line[200];
  std::snprintf(line, sizeof line, "%s %.2f ms CPU/picture (%ld pictures in %.1f s, %.0f KB each)", name,
                run.msPerPicture(), run.pictures, run.seconds,
                run.pictures ? double(run.bytes) / double(run.pictures) / 1024 : 0);
  return line;
}

// From each flip of the block to the first encoded picture that shows it.
std::vector<double> latenciesMs(const Run& run, const std::vector<std::string>& flipLines) {
  struct Flip {
    long long nanos;
    int colour;
  };
  std::vector<Flip> flips;
  for (const std::string& line : flipLines) {
    Flip flip{};
    if (std::sscanf(line.c_str(), "flip %lld %d", &flip.nanos, &flip.colour) == 2) flips.push_back(flip);
  }
  std::vector<double> result;
  for (std::size_t i = 1; i < run.changes.size(); ++i) {  // the first may predate the run
    const auto& seen = run.changes[i];
    const Flip* cause = nullptr;
    for (const Flip& flip : flips) {
      if (flip.nanos <= seen.nanos && flip.colour == seen.colour) cause = &flip;
    }
    if (cause) result.push_back(double(seen.nanos - cause->nanos) / 1e6);
  }
  std::sort(result.begin(), result.end());
  return result;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5))];
}

std::pair<int, int> screenSizeOf(tolmira::os::ScreenCapturer& capturer) {
  auto displays = capturer.shareableDisplays();
  if (auto* error = std::get_if<tolmira::os::Error>(&displays)) throw std::runtime_error(error->description);
  const auto& list = std::get<std::vector<tolmira::os::DisplayInfo>>(displays);
  if (list.empty()) throw std::runtime_error("no display");
  return {list.front().width, list.front().height};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--wayland-scene") bench::runWaylandScene(argc, argv, argv[2]);
  if (argc > 3 && std::string(argv[1]) == "--x11-flip") bench::runX11Flip(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc > 3 && std::string(argv[1]) == "--x11-animate") {
    QGuiApplication application(argc, argv);  // fonts for the animation
    bench::animateForever(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  if (!std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "no Wayland display: run under scripts/with-headless-gnome.sh\n");
    return 1;
  }
  const std::string waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);  // fonts for the X11 scene
  // Qt holds back D-Bus signals (mutter's stream node) until the main
  // thread's event loop has run once with the bus open.
  QDBusConnection::sessionBus();
  QCoreApplication::processEvents();
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";

  try {
    std::ostringstream diagnostics;
    auto gnome = tolmira::os::wayland::makeGnomeDesktop(diagnostics);
    const auto [width, height] = screenSizeOf(*gnome.capturer);
    const std::string w = std::to_string(width), h = std::to_string(height);

    // X11: the same scene on a private Xvfb of the same size.
    tolmira::testing::XvfbServer server(width, height);
    xcb_connection_t* x11Scene = bench::showDesktopScene(width, height);
    auto x11 = tolmira::os::makeX11ScreenCapturer();
    std::printf("mutter %dx%d on %s and Xvfb %s of the same size, desktop-like scene, JPEG quality 80 at 30 fps\n",
                width, height, waylandDisplay.c_str(), server.display().c_str());
    std::fflush(stdout);

    // Moving content.
    Run mutterRun, x11Run, gstRun;
    {
      Child scene({self, "--wayland-scene", "animate"});
      if (!scene.waitForLine("ready", 20s)) throw std::runtime_error("the Wayland scene did not show");
      mutterRun = runOurs(*gnome.capturer, seconds);
      auto bus = std::make_shared<tolmira::os::wayland::MutterBus>();
      std::shared_ptr<tolmira::os::wayland::MutterSession> cast;
      gstRun = runGstreamer(openScreenCast(bus, cast), seconds);
    }
    {
      Child animation({self, "--x11-animate", w, h});
      x11Run = runOurs(*x11, seconds);
    }
    std::printf("jpeg   %s | X11 %s | GStreamer %s\n", cpuLine("mutter", mutterRun).c_str(),
                cpuLine("", x11Run).c_str(), cpuLine("", gstRun).c_str());
    std::printf("jpeg   ratio to X11 %.2f (goal <= 1.2) | ratio to GStreamer %.2f (goal <= 0.5)\n",
                mutterRun.msPerPicture() / x11Run.msPerPicture(), mutterRun.msPerPicture() / gstRun.msPerPicture());
    std::fflush(stdout);

    // A still screen.
    {
      Child scene({self, "--wayland-scene", "still"});
      if (!scene.waitForLine("ready", 20s)) throw std::runtime_error("the Wayland scene did not show");
      std::this_thread::sleep_for(1s);
      const Run still = runOurs(*gnome.capturer, seconds);
      const Run x11Still = runOurs(*x11, seconds);
      std::printf("still  mutter %.2f %% of a core (%ld pictures in %.0f s) | X11 %.2f %% (goal: mutter <= 2 %%)\n",
                  100 * still.coreShare(), still.pictures, still.seconds, 100 * x11Still.coreShare());
      std::fflush(stdout);
    }

    // Latency from a change leaving the client to the encoded picture.
    std::vector<double> mutterLatency, x11Latency;
    {
      Child scene({self, "--wayland-scene", "flip"});
      if (!scene.waitForLine("ready", 20s)) throw std::runtime_error("the Wayland scene did not show");
      const Run run = runOurs(*gnome.capturer, seconds);
      mutterLatency = latenciesMs(run, scene.lines());
    }
    {
      Child flipper({self, "--x11-flip", w, h});
      const Run run = runOurs(*x11, seconds);
      x11Latency = latenciesMs(run, flipper.lines());
    }
    std::printf(
        "latency change → encoded picture, p50 / p95: mutter %.1f / %.1f ms (%zu changes) | X11 %.1f / %.1f ms "
        "(%zu changes) | ratio %.2f / %.2f (goal <= 1.2)\n",
        percentile(mutterLatency, 0.5), percentile(mutterLatency, 0.95), mutterLatency.size(),
        percentile(x11Latency, 0.5), percentile(x11Latency, 0.95), x11Latency.size(),
        percentile(mutterLatency, 0.5) / percentile(x11Latency, 0.5),
        percentile(mutterLatency, 0.95) / percentile(x11Latency, 0.95));
    std::fflush(stdout);
    xcb_disconnect(x11Scene);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wayland_pipeline_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
