// Whole-pipeline benchmarks of the host's capture on a private Xvfb screen
// of desktop-like content at 1920 × 1200, each side by side with the ffmpeg
// program in the same run, on the same screen:
//
//   jpeg   capture → scale → TurboJPEG against ffmpeg x11grab → mjpeg
//   h264   capture → scale → x264 against ffmpeg x11grab → libx264
//          ultrafast zerolatency -g 1
//   still  a streaming session on a still screen at 30 fps against ffmpeg
//          grabbing and encoding the same screen at 30 fps
//   memory resident memory over a long streaming session
//
// CPU is user + system time of every thread of the process (ours) or of the
// ffmpeg child (theirs), divided by the pictures encoded.
//
// Usage: host_pipeline_bench [seconds per run, default 10] [memory minutes, default 10]

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "desktop_scene.h"
#include "host/capture/tolmira_screen_capture.h"
#include "os/testing/manual_queues.h"
#include "os/x11/x11_grabber.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using tolmira::host::CaptureSettings;
using tolmira::host::Codec;

constexpr int kWidth = 1920;
constexpr int kHeight = 1200;

double cpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
double selfCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpuSeconds(usage);
}
double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Children die with the benchmark, however it ends.
pid_t spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  return pid;
}

// Counts what the encoders make, around the real ones.
class CountingJpeg final : public tolmira::os::JpegEncoder {
 public:
  std::unique_ptr<tolmira::os::JpegEncoder> real = tolmira::os::makeTurboJpegEncoder();
  std::atomic<long> pictures{0}, bytes{0};
  std::optional<std::vector<std::uint8_t>> encode(const tolmira::os::Picture& picture, double quality) override {
    auto out = real->encode(picture, quality);
    if (out) {
      ++pictures;
      bytes += long(out->size());
    }
    return out;
  }
};

struct Run {
  long pictures = 0;
  long bytes = 0;
  double cpu = 0;
  double seconds = 0;
  double msPerPicture() const { return pictures ? cpu * 1000 / double(pictures) : 0; }
};

// Our pipeline for `seconds`, as the host runs it.
// `every30s` runs after each 30 seconds of a long run (memory samples).
Run runOurs(const CaptureSettings& settings, double seconds, const std::function<void()>& every30s = {}) {
  tolmira::os::testing::ManualMainQueue mainQueue;
  auto capturer = tolmira::os::makeX11ScreenCapturer();
  CountingJpeg jpeg;
  auto h264 = tolmira::os::makeX264SessionFactory();
  auto queue = tolmira::os::makeThreadSerialQueue("bench-capture");
  std::atomic<long> records{0}, recordBytes{0};
  auto capture = tolmira::host::TolmiraScreenCapture::create(
      {*capturer, jpeg, *h264, *queue, mainQueue},
      [](const tolmira::os::Error& e) { std::fprintf(stderr, "capture stopped: %s\n", e.description.c_str()); },
      [&](std::vector<std::uint8_t> frame) {
        if (frame.size() > 4 && frame[0] == 'T') {
          ++records;
          recordBytes += long(frame.size());
        }
      });
  capture->configure(settings, [](std::optional<tolmira::os::Error>) {});
  bool started = false;
  capture->start([&](std::optional<tolmira::os::Error> e) {
    if (e) std::fprintf(stderr, "start failed: %s\n", e->description.c_str());
    mainQueue.post([&started] { started = true; });
  });
  mainQueue.runUntil([&] { return started; });
  mainQueue.runUntil([] { return false; }, 1s);  // warm-up
  const long picturesBefore = jpeg.pictures, bytesBefore = jpeg.bytes, recordsBefore = records;
  const long recordBytesBefore = recordBytes;
  const double cpuBefore = selfCpu(), start = now();
  for (double left = seconds; left > 0; left -= 30) {
    mainQueue.runUntil([] { return false; }, std::chrono::milliseconds(long(std::min(left, 30.0) * 1000)));
    if (every30s && left >= 30) every30s();
  }
  Run run;
  run.cpu = selfCpu() - cpuBefore;
  run.seconds = now() - start;
  if (settings.codec == Codec::h264) {
    // Records delivered; the mailbox may drop a record the main thread had no time for,
    // which only makes this count lower and the figure per picture higher.
    run.pictures = records - recordsBefore;
    run.bytes = recordBytes - recordBytesBefore;
  } else {
    run.pictures = jpeg.pictures - picturesBefore;
    run.bytes = jpeg.bytes - bytesBefore;
  }
  capture->stop();
  capture.reset();
  queue.reset();
  mainQueue.runUntilIdle();
  return run;
}

// ffmpeg grabbing the same screen at 30 fps for `frames` pictures.
Run runFfmpeg(const std::string& display, const std::vector<std::string>& codec, int frames) {
  const std::string out = "/tmp/tolmira-bench-ffmpeg-" + std::to_string(getpid());
  std::vector<std::string> arguments = {"ffmpeg",
                                        "-nostdin",
                                        "-v",
                                        "error",
                                        "-y",
                                        "-f",
                                        "x11grab",
                                        "-draw_mouse",
                                        "0",
                                        "-framerate",
                                        "30",
                                        "-video_size",
                                        std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                        "-i",
                                        display};
  arguments.insert(arguments.end(), codec.begin(), codec.end());
  for (const std::string& a : {std::string("-frames:v"), std::to_string(frames), std::string("-f"),
                               std::string(codec[1] == "mjpeg" ? "mjpeg" : "h264"), out}) {
    arguments.push_back(a);
  }
  const double start = now();
  const pid_t pid = spawn(arguments);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = now() - start;
  run.cpu = cpuSeconds(usage);
  run.pictures = frames;
  std::ifstream file(out, std::ios::binary | std::ios::ate);
  run.bytes = long(file.tellg());
  std::remove(out.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "ffmpeg failed\n");
  return run;
}

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The stages alone on this screen: the MIT-SHM grab (wall time, since the
// server does the copying) and TurboJPEG at quality 80 (CPU time).
void reportFloor() {
  auto connection = tolmira::os::x11::Connection::open();
  tolmira::os::x11::Grabber grabber(*connection);
  const int rounds = 50;
  double start = now();
  std::optional<tolmira::os::Picture> picture;
  for (int i = 0; i < rounds; ++i) picture = grabber.grab(0, 0, kWidth, kHeight);
  const double grabMs = (now() - start) * 1000 / rounds;
  if (!picture) return;
  auto jpeg = tolmira::os::makeTurboJpegEncoder();
  const double cpu = threadCpu();
  for (int i = 0; i < rounds; ++i) (void)jpeg->encode(*picture, 0.8);
  std::printf("floor  grab %.2f ms (wall) + TurboJPEG %.2f ms (CPU) a picture\n", grabMs,
              (threadCpu() - cpu) * 1000 / rounds);
  std::fflush(stdout);
}

void report(const char* name, const Run& ours, const Run& theirs, const char* goal) {
  std::printf(
      "%-6s ours %6.2f ms CPU/picture (%ld pictures, %.0f KB each) | ffmpeg %6.2f ms CPU/picture "
      "(%ld pictures, %.0f KB each) | ratio %.2f (goal %s)\n",
      name, ours.msPerPicture(), ours.pictures, ours.pictures ? double(ours.bytes) / ours.pictures / 1024 : 0,
      theirs.msPerPicture(), theirs.pictures, theirs.pictures ? double(theirs.bytes) / theirs.pictures / 1024 : 0,
      ours.msPerPicture() / theirs.msPerPicture(), goal);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 1 && std::string(argv[1]) == "--animate") {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QGuiApplication application(argc, argv);  // fonts for the animation
    bench::animateForever(kWidth, kHeight);
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const double memoryMinutes = argc > 2 ? std::atof(argv[2]) : 10;

  tolmira::testing::XvfbServer server(kWidth, kHeight);
  QGuiApplication application(argc, argv);  // fonts for the scene
  xcb_connection_t* scene = bench::showDesktopScene(kWidth, kHeight);
  std::printf("Xvfb %s, %dx%d desktop-like scene\n", server.display().c_str(), kWidth, kHeight);

  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  reportFloor();
  const pid_t animator = spawn({self, "--animate"});
  const int frames = int(seconds * 30);

  CaptureSettings jpegSettings;
  jpegSettings.jpegQuality = 80;
  jpegSettings.showCursor = false;
  report("jpeg", runOurs(jpegSettings, seconds), runFfmpeg(server.display(), {"-c:v", "mjpeg", "-q:v", "5"}, frames),
         "<= 0.25");

  CaptureSettings h264Settings = jpegSettings;
  h264Settings.codec = Codec::h264;
  report(
      "h264", runOurs(h264Settings, seconds),
      runFfmpeg(server.display(),
                {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "1", "-b:v", "7M"}, frames),
      "<= 0.75");

  kill(animator, SIGKILL);
  waitpid(animator, nullptr, 0);
  {
    const Run still = runOurs(jpegSettings, seconds);
    const Run ffmpeg = runFfmpeg(server.display(), {"-c:v", "mjpeg", "-q:v", "5"}, frames);
    std::printf(
        "still  ours %.2f %% of a core (%ld pictures in %.0f s) | ffmpeg %.2f %% of a core | ratio %.3f "
        "(goal: ours <= 2 %%)\n",
        100 * still.cpu / still.seconds, still.pictures, still.seconds, 100 * ffmpeg.cpu / ffmpeg.seconds,
        (still.cpu / still.seconds) / (ffmpeg.cpu / ffmpeg.seconds));
    std::fflush(stdout);
  }

  if (memoryMinutes > 0) {
    const pid_t again = spawn({self, "--animate"});
    // Memory: one long H.264 streaming session of a changing screen,
    // resident memory sampled every 30 s; growth after the first sample is
    // what counts, against the size of one screen picture.
    std::vector<double> samples;
    const Run run = runOurs(h264Settings, memoryMinutes * 60, [&] { samples.push_back(residentMiB()); });
    const double first = samples.empty() ? 0 : samples.front(), last = samples.empty() ? 0 : samples.back();
    const double peak = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
    const double frameMiB = double(kWidth) * kHeight * 4 / (1024 * 1024);
    std::printf(
        "memory %.0f min of H.264 streaming (%ld records): RSS %.1f MiB at 30 s, %.1f MiB at the end, "
        "peak %.1f; growth %.1f MiB = %.2f screen pictures (goal: flat)\nmemory samples (MiB, every 30 s):",
        memoryMinutes, run.pictures, first, last, peak, last - first, (last - first) / frameMiB);
    for (double sample : samples) std::printf(" %.1f", sample);
    std::printf("\n");
    kill(again, SIGKILL);
    waitpid(again, nullptr, 0);
  }
  xcb_disconnect(scene);
  return 0;
}
