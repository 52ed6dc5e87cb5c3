// The GNOME desktop services on a real headless mutter with PipeWire, run by
// scripts/with-headless-gnome.sh: pictures of a window of known colours
// arrive through mutter's screen cast, and clicks, wheel turns and typed
// text reach that window through mutter's remote-desktop session.

#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/input/remote_input_controller.h"
#include "os/serial_queue.h"
#include "os/wayland/wayland_desktop.h"
#include "tests/os/wayland_test_window.h"

namespace {

using tolmira::host::RemoteInputController;
using namespace tolmira::os;
using namespace wayland_test;

struct GnomeDesktop : testing::Test {
  static inline std::unique_ptr<QProcess> window;
  static inline std::string windowTrouble;  // why the window is not there, checked by every test
  static void SetUpTestSuite() {
    windowTrouble = startTestWindow(window, TOLMIRA_DESKTOP_TEST_WINDOW, "scripts/with-headless-gnome.sh");
  }
  static void TearDownTestSuite() { stopTestWindow(window); }

  void SetUp() override {
    ASSERT_EQ(windowTrouble, "");
    ASSERT_TRUE(wayland::gnomeAvailable()) << "mutter's interfaces are not on the session bus";
    ASSERT_TRUE(desktop.permissions->screenCaptureAllowed());
    ASSERT_TRUE(desktop.permissions->inputAllowed());
    auto displays = desktop.capturer->shareableDisplays();
    ASSERT_TRUE(std::holds_alternative<std::vector<DisplayInfo>>(displays)) << std::get<Error>(displays).description;
    ASSERT_EQ(std::get<std::vector<DisplayInfo>>(displays).size(), 1u);
    display = std::get<std::vector<DisplayInfo>>(displays).front();
  }

  void TearDown() override {
    if (stream) stream->stop();
  }

  // Starts a stream of the monitor at its own size, or at `width` x `height`.
  std::optional<Error> startStream(int width = 0, int height = 0) {
    StreamConfiguration configuration{width ? width : display.width, height ? height : display.height, 15, 3, true};
    auto created = desktop.capturer->createStream(display, configuration, output, *queue);
    if (auto* error = std::get_if<Error>(&created)) return *error;
    stream = std::get<std::shared_ptr<CaptureStream>>(created);
    auto started = std::make_shared<std::promise<std::optional<Error>>>();
    stream->start([started](std::optional<Error> error) { started->set_value(error); });
    auto future = started->get_future();
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      return Error{"test", 0, "the stream never started"};
    }
    return future.get();
  }

  std::ostringstream diagnostics;
  wayland::WaylandDesktop desktop = wayland::makeGnomeDesktop(diagnostics);
  std::unique_ptr<SerialQueue> queue = makeThreadSerialQueue("gnome-test-capture");
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  std::shared_ptr<CaptureStream> stream;
  DisplayInfo display;
};

TEST_F(GnomeDesktop, TheMonitorIsListedWithItsSize) {
  EXPECT_EQ(display.width, 1280);
  EXPECT_EQ(display.height, 720);
  EXPECT_TRUE(display.primary);
  EXPECT_EQ(display.bounds, (ScreenRect{0, 0, 1280, 720}));
}

TEST_F(GnomeDesktop, CapturedPicturesShowTheWindowsColours) {
  ASSERT_EQ(startStream(), std::nullopt);
  EXPECT_TRUE(output->waitForPicture([](int w, int h, const auto& p) {
    return w == 1280 && h == 720 && showsBlocks(w, h, p);
  })) << "no picture showed the four blocks";
  // A still screen keeps the stream alive with idle samples.
  const int idleBefore = output->idleCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(output->idleCount(), idleBefore);
  EXPECT_EQ(output->stopped(), "");
}

TEST_F(GnomeDesktop, PicturesAreScaledToTheConfiguredSize) {
  ASSERT_EQ(startStream(640, 360), std::nullopt);
  EXPECT_TRUE(
      output->waitForPicture([](int w, int h, const auto& p) { return w == 640 && h == 360 && showsBlocks(w, h, p); }));
  auto updated = std::make_shared<std::promise<std::optional<Error>>>();
  stream->updateConfiguration({320, 180, 15, 3, true},
                              [updated](std::optional<Error> error) { updated->set_value(error); });
  EXPECT_EQ(updated->get_future().get(), std::nullopt);
  EXPECT_TRUE(
      output->waitForPicture([](int w, int h, const auto& p) { return w == 320 && h == 180 && showsBlocks(w, h, p); }));
}

TEST_F(GnomeDesktop, ClicksWheelTurnsAndTypedTextReachTheWindow) {
  ASSERT_EQ(startStream(), std::nullopt);
  const std::uint32_t id = display.id;
  ASSERT_TRUE(desktop.capturer->activeDisplayBounds(id).has_value()) << "input has no display to aim at";
  RemoteInputController controller([&] { return desktop.capturer->activeDisplayBounds(id); }, *desktop.input);
  // At a person's pace: this headless desktop offers the window a keyboard
  // and a mouse only once the session's virtual devices first act, and
  // events before the window has bound them again are lost (see the burst
  // test below, which waits for that instead).
  const auto apply = [&](const engine::ValueMap& record) {
    controller.apply(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  };
  QByteArray last;
  const auto click = [&](double x, double y) {
    apply({{"action", "mouseMove"}, {"x", x}, {"y", y}});
    apply({{"action", "mouseDown"}, {"x", x}, {"y", y}});
    apply({{"action", "mouseUp"}, {"x", x}, {"y", y}});
  };
  click(0.375, 0.25);
  EXPECT_TRUE(lineIs(*window, "click:green", &last)) << "last: " << last.toStdString();
  click(0.875, 0.1);
  EXPECT_TRUE(lineIs(*window, "click:yellow", &last)) << "last: " << last.toStdString();

  // Positive amounts turn the wheel away from the user, as on X11.
  apply({{"action", "scroll"}, {"dx", 0}, {"dy", 120}});
  EXPECT_TRUE(lineIs(*window, "wheel:up", &last)) << "last: " << last.toStdString();
  apply({{"action", "scroll"}, {"dx", 0}, {"dy", -120}});
  EXPECT_TRUE(lineIs(*window, "wheel:down", &last)) << "last: " << last.toStdString();

  // Into the text field: "Hi, 42!" by key position on the US layout.
  click(0.5, 0.75);
  const auto key = [&](int code, bool down) { apply({{"action", down ? "keyDown" : "keyUp"}, {"keyCode", code}}); };
  const auto tap = [&](int code) {
    key(code, true);
    key(code, false);
  };
  const auto shifted = [&](int code) {
    key(56, true);
    tap(code);
    key(56, false);
  };
  shifted(4);   // H
  tap(34);      // i
  tap(43);      // ,
  tap(49);      // space
  tap(21);      // 4
  tap(19);      // 2
  shifted(18);  // !
  EXPECT_TRUE(lineIs(*window, "text:Hi, 42!", &last)) << "last: " << last.toStdString();

  // Shift left held is released with everything else: the next key is lower case.
  key(56, true);
  controller.releaseAll();
  tap(7);  // x
  EXPECT_TRUE(lineIs(*window, "text:Hi, 42!x", &last)) << "last: " << last.toStdString();
}

TEST_F(GnomeDesktop, ABurstOfKeysAndClicksWithoutPausesArrivesWhole) {
  ASSERT_EQ(startStream(), std::nullopt);
  const std::uint32_t id = display.id;
  ASSERT_TRUE(desktop.capturer->activeDisplayBounds(id).has_value()) << "input has no display to aim at";
  RemoteInputController controller([&] { return desktop.capturer->activeDisplayBounds(id); }, *desktop.input);
  QByteArray last;
  const auto click = [&](double x, double y) {
    controller.apply({{"action", "mouseMove"}, {"x", x}, {"y", y}});
    controller.apply({{"action", "mouseDown"}, {"x", x}, {"y", y}});
    controller.apply({{"action", "mouseUp"}, {"x", x}, {"y", y}});
  };
  const auto key = [&](int code, bool down) {
    controller.apply({{"action", down ? "keyDown" : "keyUp"}, {"keyCode", code}});
  };
  // The test first waits until a click and a key come through.
  const auto probe = [&](const std::function<void()>& send, const std::function<bool(const QByteArray&)>& arrived) {
    return untilLineComes(*window, send, arrived);
  };
  ASSERT_TRUE(probe([&] { click(0.125, 0.25); }, [](const QByteArray& line) { return line == "click:red"; }));
  click(0.5, 0.75);
  ASSERT_TRUE(probe(
      [&] {
        key(7, true);  // x
        key(7, false);
      },
      [](const QByteArray& line) { return line.startsWith("text:") && line.endsWith("x"); }));

  // Then as fast as the technician's records arrive after a network stall:
  // no pause between any two events.
  click(0.375, 0.25);
  click(0.625, 0.25);
  EXPECT_TRUE(lineIs(*window, "click:green", &last)) << "last: " << last.toStdString();
  EXPECT_TRUE(lineIs(*window, "click:blue", &last)) << "last: " << last.toStdString();
  click(0.5, 0.75);
  // Select all and delete, then a sentence.
  key(55, true);  // Command, which is Control here
  key(0, true);   // a
  key(0, false);
  key(55, false);
  key(51, true);  // Delete
  key(51, false);
  const std::string text = "the quick brown fox jumps over the lazy dog 1234567890";
  const std::map<char, int> positions = {
      {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},  {'v', 9},
      {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18}, {'2', 19}, {'3', 20},
      {'4', 21}, {'6', 22}, {'5', 23}, {'9', 25}, {'7', 26}, {'8', 28}, {'0', 29}, {'o', 31}, {'u', 32}, {'i', 34},
      {'p', 35}, {'l', 37}, {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46}, {' ', 49}};
  for (const char c : text) {
    key(positions.at(c), true);
    key(positions.at(c), false);
  }
  EXPECT_TRUE(lineIs(*window, ("text:" + text).c_str(), &last)) << "last: " << last.toStdString();
}

TEST_F(GnomeDesktop, AfterTheStreamStopsInputHasNowhereToGo) {
  ASSERT_EQ(startStream(), std::nullopt);
  ASSERT_TRUE(desktop.capturer->activeDisplayBounds(display.id).has_value());
  stream->stop();
  stream.reset();
  QDeadlineTimer deadline(5000);
  while (desktop.capturer->activeDisplayBounds(display.id) && !deadline.hasExpired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(desktop.capturer->activeDisplayBounds(display.id).has_value());
  EXPECT_EQ(output->stopped(), "") << "a stop that was asked for is silent";
}

TEST_F(GnomeDesktop, WhenTheDesktopEndsTheSessionTheStreamStopsWithAReason) {
  ASSERT_EQ(startStream(), std::nullopt);
  // The session is ended as the desktop would: stopped by mutter, here at
  // the request of this process, which owns it.
  const QString sessions = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session");
  QDBusMessage introspect = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), sessions,
                                                           QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                           QStringLiteral("Introspect"));
  const QDBusMessage xml = QDBusConnection::sessionBus().call(introspect);
  ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage);
  const QString text = xml.arguments().value(0).toString();
  int stopped = 0;
  for (qsizetype at = text.indexOf(QStringLiteral("<node name=\"")); at >= 0;
       at = text.indexOf(QStringLiteral("<node name=\""), at + 1)) {
    const qsizetype begin = at + 12, end = text.indexOf(QLatin1Char('"'), begin);
    QDBusMessage stop = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"), sessions + QLatin1Char('/') + text.mid(begin, end - begin),
        QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("Stop"));
    if (QDBusConnection::sessionBus().call(stop).type() == QDBusMessage::ReplyMessage) ++stopped;
  }
  ASSERT_GE(stopped, 1);
  const std::string reason = output->waitForStop();
  EXPECT_EQ(reason.rfind("Screen sharing stopped: ", 0), 0u) << reason;
  EXPECT_FALSE(desktop.capturer->activeDisplayBounds(display.id).has_value()) << "input still aims at the old session";
}

// Faults that leave the desktop unusable for later tests: each runs in a
// desktop of its own (see tests/os/CMakeLists.txt).
struct GnomeDesktopFault : GnomeDesktop {};

TEST_F(GnomeDesktopFault, PipeWireEndingMidCaptureStopsTheStreamWithAReason) {
  const char* pipewire = std::getenv("TOLMIRA_GNOME_PIPEWIRE_PID");
  ASSERT_NE(pipewire, nullptr) << "run under scripts/with-headless-gnome.sh, which names its PipeWire";
  ASSERT_EQ(startStream(), std::nullopt);
  ASSERT_TRUE(output->waitForPicture([](int w, int h, const auto& p) { return showsBlocks(w, h, p); }));

  ASSERT_EQ(kill(std::atoi(pipewire), SIGKILL), 0);
  const std::string reason = output->waitForStop();
  EXPECT_EQ(reason.rfind("Screen sharing stopped: ", 0), 0u) << "no stop reported: " << reason;
  EXPECT_FALSE(desktop.capturer->activeDisplayBounds(display.id).has_value()) << "input still aims at the session";
  stream->stop();
  stream.reset();

  // Without PipeWire a new stream fails to start, with a reason, in bounded time.
  const std::optional<Error> started = startStream();
  ASSERT_TRUE(started.has_value()) << "a stream started without PipeWire";
  EXPECT_NE(started->description, "the stream never started") << "the start hung";
  EXPECT_EQ(started->description.rfind("Screen sharing stopped: ", 0), 0u) << started->description;
}

}  // namespace
