// The X11 capturer on a real X server (Xvfb): the pictures match what an X
// client drew, damage tells new pictures from idle ones, a change damage
// never reports still shows, the whole desktop is shared across monitors
// and followed as it changes size, a chosen monitor is captured alone, and
// the stream stops with an error when the monitor or the whole display goes
// away.

#include <gtest/gtest.h>
#include <xcb/randr.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "host/input/remote_input_controller.h"
#include "os/input_poster.h"
#include "os/picture_fit.h"
#include "os/screen_capturer.h"
#include "os/serial_queue.h"
#include "tests/support/xvfb_server.h"
#include "x11_painter.h"

namespace {

using namespace std::chrono_literals;
using tolmira::os::CaptureSample;
using tolmira::os::DisplayInfo;
using tolmira::os::Error;
using tolmira::testing::X11Painter;
using tolmira::testing::XvfbServer;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Keeps copies of what a stream delivers; the test waits for it with a deadline.
class Collector final : public tolmira::os::StreamOutput {
 public:
  struct Copy {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // Blue, green, red at (x, y).
    std::uint32_t rgb(int x, int y) const {
      const std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
      return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
  };

  void streamDidOutputSample(const CaptureSample& sample) override {
    std::lock_guard lock(mutex_);
    if (sample.status == tolmira::os::FrameStatus::idle) {
      ++idle_;
      lastIdleMicros_ = sample.presentationMicros;
    } else if (sample.image) {
      const auto& image = *sample.image;
      Copy copy{image.width, image.height, {}};
      for (int row = 0; row < image.height; ++row) {
        const std::uint8_t* line = image.data + std::size_t(row) * image.stride;
        copy.pixels.insert(copy.pixels.end(), line, line + std::size_t(image.width) * 4);
      }
      pictures_.push_back(std::move(copy));
      pictureMicros_.push_back(sample.presentationMicros);
    }
    changed_.notify_all();
  }
  void streamDidStop(const Error& error) override {
    std::lock_guard lock(mutex_);
    stop_ = error;
    changed_.notify_all();
  }

  template <typename Predicate>
  bool waitFor(Predicate done, std::chrono::seconds limit = 15s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(*this); });
  }
  // Reads what the stream delivered while the stream's thread cannot add to it.
  template <typename Read>
  auto read(Read what) {
    std::lock_guard lock(mutex_);
    return what(*this);
  }
  std::size_t pictureCount() const { return pictures_.size(); }
  int idleCount() const { return idle_; }
  const Copy& lastPicture() const { return pictures_.back(); }
  // The stream's own clock at each picture and at the last idle sample.
  const std::vector<std::int64_t>& pictureMicros() const { return pictureMicros_; }
  std::int64_t lastIdleMicros() const { return lastIdleMicros_; }
  const std::optional<Error>& stop() const { return stop_; }
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Copy> pictures_;
  int idle_ = 0;
  std::int64_t lastIdleMicros_ = 0;
  std::vector<std::int64_t> pictureMicros_;
  std::optional<Error> stop_;
};

std::optional<Error> startAndWait(tolmira::os::CaptureStream& stream) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::optional<Error>> answer;
  stream.start([&](std::optional<Error> e) {
    std::lock_guard lock(mutex);
    answer = e;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  if (!done.wait_for(lock, 15s, [&] { return answer.has_value(); })) return Error{"test", 0, "no answer"};
  return *answer;
}

struct X11Capture : testing::Test {
  static inline std::unique_ptr<XvfbServer> server;
  static void SetUpTestSuite() { server = std::make_unique<XvfbServer>(kWidth, kHeight); }
  static void TearDownTestSuite() { server.reset(); }

  std::unique_ptr<tolmira::os::ScreenCapturer> capturer = tolmira::os::makeX11ScreenCapturer();
  std::unique_ptr<tolmira::os::SerialQueue> queue = tolmira::os::makeThreadSerialQueue("test-capture");
  std::shared_ptr<Collector> collector = std::make_shared<Collector>();

  DisplayInfo primary() {
    auto displays = capturer->shareableDisplays();
    auto* list = std::get_if<std::vector<DisplayInfo>>(&displays);
    if (!list || list->empty()) throw std::runtime_error("no display");
    return list->front();
  }
  std::shared_ptr<tolmira::os::CaptureStream> stream(const DisplayInfo& display, int width, int height, int fps = 30) {
    auto made = capturer->createStream(display, {width, height, fps, 3, false}, collector, *queue);
    return std::get<std::shared_ptr<tolmira::os::CaptureStream>>(made);
  }
  // A stream as a capture makes it: the picture size fitted to the limits,
  // and the limits themselves.
  std::shared_ptr<tolmira::os::CaptureStream> limitedStream(const DisplayInfo& display, int maxWidth, int maxHeight) {
    const auto size = tolmira::os::fitPicture(display.width, display.height, maxWidth, maxHeight);
    tolmira::os::StreamConfiguration configuration{size.width, size.height, 30, 3, false};
    configuration.maxWidth = maxWidth;
    configuration.maxHeight = maxHeight;
    auto made = capturer->createStream(display, configuration, collector, *queue);
    return std::get<std::shared_ptr<tolmira::os::CaptureStream>>(made);
  }
  DisplayInfo displayWithBounds(const tolmira::os::ScreenRect& bounds) {
    const auto displays = capturer->shareableDisplays();
    for (const DisplayInfo& d : std::get<std::vector<DisplayInfo>>(displays)) {
      if (d.bounds == bounds) return d;
    }
    throw std::runtime_error("no such display");
  }
};

TEST_F(X11Capture, ListsTheScreenAsOnePrimaryDisplay) {
  DisplayInfo display = primary();
  EXPECT_EQ(display.width, kWidth);
  EXPECT_EQ(display.height, kHeight);
  EXPECT_TRUE(display.primary);
  EXPECT_EQ(capturer->activeDisplayBounds(display.id), (tolmira::os::ScreenRect{0, 0, kWidth, kHeight}));
  EXPECT_FALSE(capturer->activeDisplayBounds(display.id + 12345));
}

TEST_F(X11Capture, PicturesShowWhatTheClientDrewAndAStillScreenSendsOnlyIdleSamples) {
  X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x202020);
  painter.fill(100, 100, 300, 200, 0xFF0000);
  painter.fill(700, 400, 200, 300, 0x00FF00);
  painter.fill(kWidth - 50, kHeight - 50, 50, 50, 0x0000FF);
  auto s = stream(primary(), kWidth, kHeight);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  {
    auto lock = collector->lock();
    const auto& picture = collector->lastPicture();
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    EXPECT_EQ(picture.rgb(250, 200), 0xFF0000u);
    EXPECT_EQ(picture.rgb(100, 100), 0xFF0000u);
    EXPECT_EQ(picture.rgb(99, 100), 0x202020u);
    EXPECT_EQ(picture.rgb(800, 550), 0x00FF00u);
    EXPECT_EQ(picture.rgb(kWidth - 1, kHeight - 1), 0x0000FFu);
  }
  // Nothing changes: idle samples keep coming, no new picture.
  const std::size_t pictures = collector->read(std::mem_fn(&Collector::pictureCount));
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.idleCount() >= 10; }));
  EXPECT_EQ(collector->read(std::mem_fn(&Collector::pictureCount)), pictures);
  // A change makes a new complete picture.
  painter.fill(10, 10, 20, 20, 0xFFFF00);
  EXPECT_TRUE(collector->waitFor([&](Collector& c) { return c.lastPicture().rgb(20, 20) == 0xFFFF00u; }));
  s->stop();
}

TEST_F(X11Capture, AChangeIsTakenWhenItHappensAndPicturesStayAFrameIntervalApart) {
  constexpr std::int64_t kIntervalMicros = 500'000;  // fps 2
  X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x303030);
  auto s = stream(primary(), kWidth, kHeight, 2);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  // Two idle ticks: the picture is older than an interval, so a change may
  // be taken at once rather than waiting for the next tick.
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.idleCount() >= 2; }));
  const std::int64_t tick = collector->read(std::mem_fn(&Collector::lastIdleMicros));
  painter.fill(10, 10, 20, 20, 0x00FFFF);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.lastPicture().rgb(20, 20) == 0x00FFFFu; }));
  EXPECT_LT(collector->read([](Collector& c) { return c.pictureMicros().back(); }) - tick, kIntervalMicros * 3 / 4);

  // A screen that never rests: pictures follow each other one interval apart.
  const std::size_t before = collector->read(std::mem_fn(&Collector::pictureCount));
  const auto threeMore = [&](Collector& c) { return c.pictureCount() >= before + 3; };
  for (std::uint32_t n = 0; !collector->waitFor(threeMore, 0s) && n < 1'000'000; ++n) {
    painter.fill(40, 40, 20, 20, n % 2 ? 0xFF00FF : 0x00FF00);
  }
  auto lock = collector->lock();
  const auto& times = collector->pictureMicros();
  ASSERT_GE(times.size(), before + 3);
  for (std::size_t i = before; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], kIntervalMicros - 1) << i;
  lock.unlock();
  s->stop();
}

// Whether any pixel of the 24 × 24 square right of and below (x, y) differs
// from `background`: the pointer is drawn there.
bool pointerDrawnAt(const Collector::Copy& picture, int x, int y, std::uint32_t background) {
  for (int dy = 0; dy < 24; ++dy) {
    for (int dx = 0; dx < 24; ++dx) {
      if (x + dx < picture.width && y + dy < picture.height && picture.rgb(x + dx, y + dy) != background) return true;
    }
  }
  return false;
}

TEST_F(X11Capture, ThePointerIsDrawnWhereItIsAndMovingItMakesANewPicture) {
  X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x000000);
  painter.warpPointer(300, 200);
  auto made = capturer->createStream(primary(), {kWidth, kHeight, 30, 3, true}, collector, *queue);
  auto s = std::get<std::shared_ptr<tolmira::os::CaptureStream>>(made);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  {
    auto lock = collector->lock();
    EXPECT_TRUE(pointerDrawnAt(collector->lastPicture(), 290, 190, 0x000000));
    EXPECT_FALSE(pointerDrawnAt(collector->lastPicture(), 900, 600, 0x000000));
  }
  painter.warpPointer(900, 600);  // no damage, only the pointer moves
  EXPECT_TRUE(collector->waitFor([](Collector& c) { return pointerDrawnAt(c.lastPicture(), 890, 590, 0x000000); }));
  {
    auto lock = collector->lock();
    EXPECT_FALSE(pointerDrawnAt(collector->lastPicture(), 290, 190, 0x000000));
  }
  s->stop();
}

TEST_F(X11Capture, ScaledPicturesKeepTheirColoursAndTheConfiguredSize) {
  X11Painter painter;
  painter.fill(0, 0, kWidth / 2, kHeight, 0xFF0000);
  painter.fill(kWidth / 2, 0, kWidth / 2, kHeight, 0x0000FF);
  auto s = stream(primary(), 640, 400);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  {
    auto lock = collector->lock();
    const auto& picture = collector->lastPicture();
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 400);
    EXPECT_EQ(picture.rgb(100, 200), 0xFF0000u);
    EXPECT_EQ(picture.rgb(500, 200), 0x0000FFu);
  }
  // A new size while running.
  bool updated = false;
  std::mutex mutex;
  s->updateConfiguration({320, 200, 10, 2, false}, [&](std::optional<Error> e) {
    std::lock_guard lock(mutex);
    updated = !e;
  });
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.lastPicture().width == 320; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(updated);
  }
  // Sizes of nothing are refused; sizes beyond the monitor give the monitor's.
  std::optional<std::optional<Error>> zero;
  s->updateConfiguration({0, 0, 30, 3, false}, [&](std::optional<Error> e) {
    std::lock_guard lock(mutex);
    zero = e;
  });
  s->updateConfiguration({10000, 10000, 30, 3, false}, [](std::optional<Error>) {});
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.lastPicture().width == kWidth; }));
  {
    auto lock = collector->lock();
    EXPECT_EQ(collector->lastPicture().height, kHeight);
  }
  std::lock_guard lock(mutex);
  ASSERT_TRUE(zero && *zero);
  EXPECT_EQ((*zero)->description, "The picture settings are not valid.");
  s->stop();
}

// A RandR 1.5 monitor the test defines with the xrandr program.
void runXrandr(const std::string& arguments) {
  ASSERT_EQ(std::system(("xrandr " + arguments).c_str()), 0) << "xrandr " << arguments;
}

// Monitors defined for one test, removed when it ends however it ends: the
// server outlives the test. A monitor given Xvfb's output "screen" takes the
// place of the one the server made for it.
struct DefinedMonitors {
  std::vector<std::string> names;
  // geometry: "WIDTH/MMxHEIGHT/MM+X+Y"; output: "screen" or "none".
  void define(const std::string& name, const std::string& geometry, const std::string& output) {
    // The server refuses a new geometry for a monitor that holds an output.
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      runXrandr("--delmonitor " + name);
    } else {
      names.push_back(name);
    }
    runXrandr("--setmonitor " + name + " " + geometry + " " + output);
  }
  ~DefinedMonitors() {
    for (const std::string& name : names) std::system(("xrandr --delmonitor " + name).c_str());
  }
};

TEST_F(X11Capture, TwoMonitorsAreSharedAsOneDesktopAndThePointerReachesTheSecond) {
  X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x00FF00);  // below the monitors: on no monitor
  painter.fill(0, 0, 640, 400, 0xFF0000);
  painter.fill(640, 0, 640, 400, 0x0000FF);
  DefinedMonitors monitors;
  monitors.define("LEFT", "640/170x400/106+0+0", "screen");
  monitors.define("RIGHT", "640/170x300/80+640+0", "none");
  const DisplayInfo desktop = primary();
  ASSERT_TRUE(desktop.primary);
  ASSERT_EQ(desktop.bounds, (tolmira::os::ScreenRect{0, 0, 1280, 400})) << "the box around both monitors";
  EXPECT_NO_THROW(displayWithBounds({640, 0, 640, 300})) << "each monitor is listed too";

  auto s = limitedStream(desktop, 1280, 800);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  {
    auto lock = collector->lock();
    const auto& picture = collector->lastPicture();
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 400);
    EXPECT_EQ(picture.rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(picture.rgb(639, 399), 0xFF0000u);
    EXPECT_EQ(picture.rgb(640, 0), 0x0000FFu);
    EXPECT_EQ(picture.rgb(1279, 299), 0x0000FFu);
    // Below the shorter monitor the customer sees nothing, and neither does
    // the technician.
    EXPECT_EQ(picture.rgb(640, 300), 0x000000u);
    EXPECT_EQ(picture.rgb(1279, 399), 0x000000u);
  }
  s->stop();

  // Input aims at what the picture shows: a point in the picture's right
  // half lands on the second monitor.
  auto poster = tolmira::os::makeXTestInputPoster();
  tolmira::host::RemoteInputController input([&] { return capturer->activeDisplayBounds(desktop.id); }, *poster);
  input.apply({{"action", "mouseMove"}, {"x", 0.75}, {"y", 0.5}});
  const X11Painter::Pointer pointer = painter.pointer();
  EXPECT_NEAR(pointer.x, 959, 1);
  EXPECT_NEAR(pointer.y, 200, 1);
  input.apply({{"action", "mouseMove"}, {"x", 1.0}, {"y", 0.0}});
  EXPECT_EQ(painter.pointer().x, 1279);
  EXPECT_EQ(painter.pointer().y, 0);
}

TEST_F(X11Capture, ADesktopThatGrowsIsFittedToTheLimitsAgain) {
  X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x4080C0);
  DefinedMonitors monitors;
  monitors.define("RESIZED", "640/170x400/106+0+0", "screen");
  const DisplayInfo desktop = primary();
  ASSERT_EQ(desktop.bounds, (tolmira::os::ScreenRect{0, 0, 640, 400}));
  auto s = limitedStream(desktop, 1024, 1024);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  ASSERT_EQ(collector->read([](Collector& c) { return c.lastPicture().width; }), 640);

  monitors.define("RESIZED", "1280/339x800/212+0+0", "screen");
  const auto sizeNow = [](Collector& c) { return std::pair(c.lastPicture().width, c.lastPicture().height); };
  EXPECT_TRUE(collector->waitFor([&](Collector& c) { return sizeNow(c) != std::pair(640, 400); }));
  EXPECT_EQ(collector->read(sizeNow), std::pair(1024, 640)) << "the limits, not the old size";
  s->stop();
}

TEST_F(X11Capture, CapturesTheChosenMonitorOnlyAndStopsWhenItIsRemoved) {
  X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x000000);
  painter.fill(200, 100, 400, 300, 0x00FFFF);
  runXrandr("--setmonitor '*TOLMIRA-TEST' 400/100x300/75+200+100 none");
  DisplayInfo display = displayWithBounds({200, 100, 400, 300});
  auto s = stream(display, 400, 300);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  {
    auto lock = collector->lock();
    EXPECT_EQ(collector->lastPicture().width, 400);
    EXPECT_EQ(collector->lastPicture().rgb(0, 0), 0x00FFFFu);
    EXPECT_EQ(collector->lastPicture().rgb(399, 299), 0x00FFFFu);
  }
  // Damage outside the monitor makes no picture.
  const std::size_t pictures = collector->read(std::mem_fn(&Collector::pictureCount));
  const int idle = collector->read(std::mem_fn(&Collector::idleCount));
  painter.fill(900, 600, 50, 50, 0xFFFFFF);
  ASSERT_TRUE(collector->waitFor([&](Collector& c) { return c.idleCount() >= idle + 5; }));
  EXPECT_EQ(collector->read(std::mem_fn(&Collector::pictureCount)), pictures);

  EXPECT_EQ(capturer->activeDisplayBounds(display.id), display.bounds);
  runXrandr("--delmonitor TOLMIRA-TEST");
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.stop().has_value(); }));
  {
    auto lock = collector->lock();
    EXPECT_EQ(collector->stop()->domain, "X11ScreenCaptureErrorDomain");
    EXPECT_EQ(collector->stop()->description, "The shared monitor is no longer connected.");
  }
  EXPECT_FALSE(capturer->activeDisplayBounds(display.id)) << "input has nowhere to go";
}

TEST_F(X11Capture, AChangeDamageNeverReportsShowsWithinSecondsAndAStillScreenStaysIdle) {
  XvfbServer own(640, 480, true);  // its own server; $DISPLAY points at it for now
  auto ownCapturer = tolmira::os::makeX11ScreenCapturer();
  const DisplayInfo display = std::get<std::vector<DisplayInfo>>(ownCapturer->shareableDisplays()).front();
  auto made = ownCapturer->createStream(display, {640, 480, 30, 3, false}, collector, *queue);
  auto s = std::get<std::shared_ptr<tolmira::os::CaptureStream>>(made);
  own.paintBehindTheServersBack(0, 0, 640, 480, 0x101010);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  ASSERT_EQ(collector->read([](Collector& c) { return c.lastPicture().rgb(110, 110); }), 0x101010u);

  own.paintBehindTheServersBack(100, 100, 20, 20, 0xFF8000);
  EXPECT_TRUE(collector->waitFor([](Collector& c) { return c.lastPicture().rgb(110, 110) == 0xFF8000u; }, 5s));

  // Looking again costs a still screen no picture: 75 idle frame intervals
  // hold two looks or more.
  const std::size_t pictures = collector->read(std::mem_fn(&Collector::pictureCount));
  const int idle = collector->read(std::mem_fn(&Collector::idleCount));
  ASSERT_TRUE(collector->waitFor([&](Collector& c) { return c.idleCount() >= idle + 75; }));
  EXPECT_EQ(collector->read(std::mem_fn(&Collector::pictureCount)), pictures);
  s->stop();
  setenv("DISPLAY", server->display().c_str(), 1);
}

TEST_F(X11Capture, AServerThatDiesStopsTheStreamWithAnError) {
  XvfbServer doomed(640, 480);  // its own server; $DISPLAY points at it for now
  auto ownCapturer = tolmira::os::makeX11ScreenCapturer();
  auto displays = ownCapturer->shareableDisplays();
  const DisplayInfo display = std::get<std::vector<DisplayInfo>>(displays).front();
  auto made = ownCapturer->createStream(display, {640, 480, 30, 3, true}, collector, *queue);
  auto s = std::get<std::shared_ptr<tolmira::os::CaptureStream>>(made);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));
  doomed.kill();
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.stop().has_value(); }));
  {
    auto lock = collector->lock();
    EXPECT_EQ(collector->stop()->description, "The connection to the display was lost.");
  }
  EXPECT_FALSE(ownCapturer->activeDisplayBounds(display.id));
  auto again = ownCapturer->shareableDisplays();
  EXPECT_TRUE(std::holds_alternative<Error>(again));
  setenv("DISPLAY", server->display().c_str(), 1);
}

}  // namespace
