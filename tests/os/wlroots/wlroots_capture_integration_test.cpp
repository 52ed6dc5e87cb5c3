// The wlroots capturer under a real headless sway: pictures show what a real
// Wayland window drew, damage tells new pictures from idle samples, the stream
// follows the output when it changes size and stops with an error when the
// output or the compositor goes.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "headless_sway.h"
#include "line_process.h"
#include "os/serial_queue.h"
#include "os/wayland/wlroots/wlroots_services.h"

namespace {

using namespace std::chrono_literals;
using tolmira::os::CaptureSample;
using tolmira::os::DisplayInfo;
using tolmira::os::Error;
using tolmira::testing::HeadlessSway;
using tolmira::testing::LineProcess;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr std::uint32_t kGround = 0x202020, kRed = 0xFF0000, kGreen = 0x00FF00, kMagenta = 0xFF00FF, kBlue = 0x0000FF;

// Keeps copies of what a stream delivers; the test waits for it with a deadline.
class Collector final : public tolmira::os::StreamOutput {
 public:
  struct Copy {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // Red, green, blue at (x, y), from the B, G, R bytes.
    std::uint32_t rgb(int x, int y) const {
      const std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
      return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
  };

  void streamDidOutputSample(const CaptureSample& sample) override {
    std::lock_guard lock(mutex_);
    if (sample.status == tolmira::os::FrameStatus::idle) {
      ++idle_;
    } else if (sample.image) {
      const auto& image = *sample.image;
      Copy copy{image.width, image.height, {}};
      for (int row = 0; row < image.height; ++row) {
        const std::uint8_t* line = image.data + std::size_t(row) * std::size_t(image.stride);
        copy.pixels.insert(copy.pixels.end(), line, line + std::size_t(image.width) * 4);
      }
      pictures_.push_back(std::move(copy));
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
  template <typename Read>
  auto read(Read what) {
    std::lock_guard lock(mutex_);
    return what(*this);
  }
  std::size_t pictureCount() const { return pictures_.size(); }
  int idleCount() const { return idle_; }
  const Copy& lastPicture() const { return pictures_.back(); }
  const std::optional<Error>& stop() const { return stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Copy> pictures_;
  int idle_ = 0;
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

// The colours of the blocks window at the places it draws them, scaled.
bool showsBlocks(const Collector::Copy& p, std::uint32_t middleBlock = kGreen) {
  const double sx = double(p.width) / kWidth, sy = double(p.height) / kHeight;
  const auto at = [&](int x, int y) { return p.rgb(int(x * sx), int(y * sy)); };
  return at(50, 50) == kGround && at(250, 200) == kRed && at(800, 550) == middleBlock &&
         p.rgb(p.width - 1 - int(25 * sx), p.height - 1 - int(25 * sy)) == kBlue;
}

struct WlrootsCapture : testing::Test {
  HeadlessSway sway{kWidth, kHeight};
  std::unique_ptr<tolmira::os::ScreenCapturer> capturer = tolmira::os::makeWlrootsScreenCapturer();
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
  std::unique_ptr<LineProcess> blocksWindow() {
    auto window = std::make_unique<LineProcess>(std::vector<std::string>{TOLMIRA_WAYLAND_TEST_WINDOW, "blocks"},
                                                sway.clientEnvironment());
    std::string last;
    const bool painted =
        window->waitForLine([](const std::string& line) { return line.rfind("painted 1280x800", 0) == 0; }, 15s, &last);
    if (!painted) throw std::runtime_error("the blocks window did not paint; last: " + last);
    return window;
  }
};

TEST_F(WlrootsCapture, ListsTheOutputAsOnePrimaryDisplayInLayoutCoordinates) {
  DisplayInfo display = primary();
  EXPECT_EQ(display.width, kWidth);
  EXPECT_EQ(display.height, kHeight);
  EXPECT_TRUE(display.primary);
  EXPECT_EQ(capturer->activeDisplayBounds(display.id), (tolmira::os::ScreenRect{0, 0, kWidth, kHeight}));
  EXPECT_FALSE(capturer->activeDisplayBounds(display.id + 12345));

  // A second output to the right, at scale 2: its bounds are logical.
  sway.command("create_output");
  sway.command("output HEADLESS-2 resolution 800x600 position 1280 0 scale 2");
  auto displays = std::get<std::vector<DisplayInfo>>(capturer->shareableDisplays());
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[1].width, 800);
  EXPECT_FALSE(displays[1].primary);
  EXPECT_EQ(capturer->activeDisplayBounds(displays[1].id), (tolmira::os::ScreenRect{1280, 0, 400, 300}));
}

TEST_F(WlrootsCapture, PicturesShowTheWindowAndAStillScreenSendsOnlyIdleSamples) {
  auto window = blocksWindow();
  auto s = stream(primary(), kWidth, kHeight);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1 && showsBlocks(c.lastPicture()); }));
  EXPECT_EQ(collector->read([](Collector& c) { return c.lastPicture().width; }), kWidth);

  // Once the window has settled nothing changes: a second of idle samples
  // and no picture.
  const int settled = collector->read([](Collector& c) { return c.idleCount(); }) + 10;
  collector->waitFor([&](Collector& c) { return c.idleCount() >= settled; });
  const std::size_t pictures = collector->read([](Collector& c) { return c.pictureCount(); });
  collector->waitFor([&](Collector& c) { return c.idleCount() >= settled + 30; });
  EXPECT_GE(collector->read([](Collector& c) { return c.idleCount(); }), settled + 30);
  EXPECT_EQ(collector->read([](Collector& c) { return c.pictureCount(); }), pictures);

  // A change on screen makes a new picture that shows it.
  window->writeLine("flip");
  EXPECT_TRUE(collector->waitFor([](Collector& c) { return showsBlocks(c.lastPicture(), kMagenta); }));
  s->stop();
}

TEST_F(WlrootsCapture, ScalesToTheConfiguredSizeAndANewConfigurationSendsAPictureAtOnce) {
  auto window = blocksWindow();
  auto s = stream(primary(), 640, 400);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1 && showsBlocks(c.lastPicture()); }));
  EXPECT_EQ(collector->read([](Collector& c) { return c.lastPicture().width; }), 640);
  EXPECT_EQ(collector->read([](Collector& c) { return c.lastPicture().height; }), 400);

  // The screen stays still, yet the new size comes without waiting for a change.
  std::optional<std::optional<Error>> answer;
  s->updateConfiguration({kWidth, kHeight, 10, 3, false}, [&](std::optional<Error> e) { answer = e; });
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::nullopt);
  EXPECT_TRUE(collector->waitFor([](Collector& c) { return c.lastPicture().width == kWidth; }, 5s));

  s->updateConfiguration({0, 0, 10, 3, false}, [&](std::optional<Error> e) { answer = e; });
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->domain, tolmira::os::kWlrootsCaptureErrorDomain);
  s->stop();
}

TEST_F(WlrootsCapture, FollowsTheOutputWhenItChangesSize) {
  auto window = blocksWindow();
  const DisplayInfo display = primary();
  auto s = stream(display, kWidth, kHeight);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));

  sway.command("output HEADLESS-1 resolution 1024x768");
  EXPECT_TRUE(collector->waitFor([](Collector& c) {
    return c.pictureCount() > 0 && c.lastPicture().width == 1024 && c.lastPicture().height == 768;
  }));
  EXPECT_EQ(capturer->activeDisplayBounds(display.id), (tolmira::os::ScreenRect{0, 0, 1024, 768}));
  EXPECT_FALSE(collector->read([](Collector& c) { return c.stop(); }));
  s->stop();
}

TEST_F(WlrootsCapture, StopsWithAnErrorWhenTheOutputGoes) {
  // Headless sway cannot take an output away (disabling one fails): a sway
  // nested in it can, when the window that shows the output closes.
  HeadlessSway inner(kWidth, kHeight, &sway);
  inner.command("create_output");
  auto displays = std::get<std::vector<DisplayInfo>>(capturer->shareableDisplays());
  ASSERT_EQ(displays.size(), 2u);
  auto s = stream(displays[1], kWidth, kHeight);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));

  sway.command("[title=\"wlroots - WL-2\"] kill");
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.stop().has_value(); }));
  EXPECT_EQ(collector->read([](Collector& c) { return *c.stop(); }),
            (Error{tolmira::os::kWlrootsCaptureErrorDomain, 3, "The shared output is no longer connected."}));
}

TEST_F(WlrootsCapture, AStreamOfAnOutputThatIsGoneFailsToStart) {
  const DisplayInfo display = primary();
  auto s = stream(DisplayInfo{display.id + 100, kWidth, kHeight, {}, false}, kWidth, kHeight);
  EXPECT_EQ(startAndWait(*s),
            (Error{tolmira::os::kWlrootsCaptureErrorDomain, 3, "The shared output is no longer connected."}));
  EXPECT_EQ(collector->read([](Collector& c) { return c.pictureCount(); }), 0u);
}

TEST_F(WlrootsCapture, StopsWithAnErrorWhenTheCompositorEnds) {
  auto s = stream(primary(), kWidth, kHeight);
  ASSERT_EQ(startAndWait(*s), std::nullopt);
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.pictureCount() >= 1; }));

  sway.kill();
  ASSERT_TRUE(collector->waitFor([](Collector& c) { return c.stop().has_value(); }));
  EXPECT_EQ(collector->read([](Collector& c) { return *c.stop(); }),
            (Error{tolmira::os::kWlrootsCaptureErrorDomain, 1, "The connection to the compositor was lost."}));
  // A stream of a compositor that is gone cannot start.
  auto again = stream(DisplayInfo{1, kWidth, kHeight, {}, true}, kWidth, kHeight);
  EXPECT_EQ(startAndWait(*again)->code, 2);
}

TEST_F(WlrootsCapture, PermissionsFollowWhatTheCompositorOffers) {
  auto permissions = tolmira::os::makeWlrootsPermissions();
  EXPECT_TRUE(permissions->screenCaptureAllowed());
  EXPECT_TRUE(permissions->inputAllowed());
  sway.kill();
  EXPECT_FALSE(permissions->screenCaptureAllowed());
  EXPECT_FALSE(permissions->inputAllowed());
}

}  // namespace
