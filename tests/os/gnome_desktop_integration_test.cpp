// The GNOME desktop services on a real headless mutter with PipeWire, run by
// scripts/with-headless-gnome.sh: pictures of a window of known colours
// arrive through mutter's screen cast, and clicks, wheel turns and typed
// text reach that window through mutter's remote-desktop session.

#include <gtest/gtest.h>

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
    if (!std::getenv("WAYLAND_DISPLAY")) {
      windowTrouble = "no Wayland display: run under scripts/with-headless-gnome.sh";
      return;
    }
    // Qt holds back D-Bus signals until the main thread's event loop has run
    // once, as the program's own loop does at start.
    QDBusConnection::sessionBus();
    QCoreApplication::processEvents();
    // A native Wayland window, full screen on mutter's only monitor.
    window = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    window->setProcessEnvironment(environment);
    window->setProgram(QStringLiteral(TOLMIRA_DESKTOP_TEST_WINDOW));
    window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window->start();
    if (!window->waitForStarted(10000)) {
      windowTrouble = "the test window did not start";
    } else if (!lineIs(*window, "ready", nullptr)) {
      windowTrouble = "the test window never showed with the focus";
    }
  }
  static void TearDownTestSuite() {
    if (window) {
      window->kill();
      window->waitForFinished(5000);
    }
    window.reset();
  }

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
  // At a person's pace: back to back, a Qt Wayland client on headless
  // mutter 43 loses some presses and releases.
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

}  // namespace
