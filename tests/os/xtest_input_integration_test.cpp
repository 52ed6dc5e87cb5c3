// Remote input on a real X server: XTest moves the real pointer to the mapped
// point, types the right characters into a real X text field (US layout, as
// Xvfb starts, and the customer's own German or French layout), Command acts
// as Control, releasing leaves nothing held, keys a killed run left down are
// let go, and a stopped server never holds the caller for long.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include "host/input/remote_input_controller.h"
#include "os/input_poster.h"
#include "os/screen_capturer.h"
#include "tests/support/xvfb_server.h"
#include "x11_painter.h"

namespace {

using engine::ValueMap;
using tolmira::host::RemoteInputController;
using tolmira::testing::X11Painter;
using tolmira::testing::XvfbServer;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct XTestInput : testing::Test {
  static inline std::unique_ptr<XvfbServer> server;
  static void SetUpTestSuite() { server = std::make_unique<XvfbServer>(kWidth, kHeight); }
  static void TearDownTestSuite() { server.reset(); }

  std::unique_ptr<tolmira::os::InputPoster> poster = tolmira::os::makeXTestInputPoster();
  std::unique_ptr<tolmira::os::ScreenCapturer> capturer = tolmira::os::makeX11ScreenCapturer();
  std::uint32_t display = std::get<std::vector<tolmira::os::DisplayInfo>>(capturer->shareableDisplays()).front().id;
  RemoteInputController controller{[this] { return capturer->activeDisplayBounds(display); }, *poster};
  X11Painter probe;

  void move(double x, double y) { controller.apply({{"action", "mouseMove"}, {"x", x}, {"y", y}}); }
  void key(int code, bool down = true) {
    controller.apply({{"action", down ? "keyDown" : "keyUp"}, {"keyCode", code}});
  }
  void tap(int code) {
    key(code);
    key(code, false);
  }
  void shifted(int code) {
    key(56);
    tap(code);
    key(56, false);
  }
};

TEST_F(XTestInput, ThePointerGoesToTheMappedPixel) {
  struct Case {
    double x, y;
    int px, py;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0, 0}, {1, 1, kWidth - 1, kHeight - 1}, {0.5, 0.25, 512, 192}}) {
    move(c.x, c.y);
    probe.sync();
    const auto pointer = probe.pointer();
    EXPECT_EQ(pointer.x, c.px) << c.x;
    EXPECT_EQ(pointer.y, c.py) << c.y;
  }
}

// Reads the text field's output lines until one satisfies `done`.
bool waitForLine(QProcess& process, const std::function<bool(const QByteArray&)>& done, QByteArray* last = nullptr) {
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    while (process.canReadLine()) {
      const QByteArray line = process.readLine().trimmed();
      if (last) *last = line;
      if (done(line)) return true;
    }
    process.waitForReadyRead(200);
  }
  return false;
}

TEST_F(XTestInput, TypesCharactersIntoARealTextFieldAndCommandActsAsControl) {
  QProcess field;
  field.setProgram(QStringLiteral(TOLMIRA_X11_TEXT_FIELD));
  field.start();
  ASSERT_TRUE(field.waitForStarted(10000));
  // Point at the field and click it, as a technician would.
  move(100.0 / (kWidth - 1), 30.0 / (kHeight - 1));
  controller.apply({{"action", "mouseDown"}, {"x", 0.1}, {"y", 0.04}});
  controller.apply({{"action", "mouseUp"}, {"x", 0.1}, {"y", 0.04}});
  ASSERT_TRUE(waitForLine(field, [](const QByteArray& line) { return line == "ready"; }))
      << "the field never got focus";

  // "Hi, 42!" by key position on the US layout.
  shifted(4);   // H
  tap(34);      // i
  tap(43);      // ,
  tap(49);      // space
  tap(21);      // 4
  tap(19);      // 2
  shifted(18);  // !
  QByteArray last;
  EXPECT_TRUE(waitForLine(
      field, [](const QByteArray& line) { return line == "text:Hi, 42!"; }, &last))
      << "last: " << last.toStdString();

  // Command+A selects everything; typing replaces it.
  key(55);
  tap(0);
  key(55, false);
  tap(7);  // x
  EXPECT_TRUE(waitForLine(
      field, [](const QByteArray& line) { return line == "text:x"; }, &last))
      << "last: " << last.toStdString();
  field.kill();
  field.waitForFinished(5000);
}

TEST_F(XTestInput, ReleaseAllLeavesNoKeyOrButtonHeld) {
  key(56);  // Shift
  key(55);  // Command
  key(0);   // A
  controller.apply({{"action", "mouseDown"}, {"x", 0.5}, {"y", 0.5}, {"button", "left"}});
  controller.apply({{"action", "mouseDown"}, {"x", 0.5}, {"y", 0.5}, {"button", "right"}});
  probe.sync();
  EXPECT_NE(probe.heldKeys(), "");
  EXPECT_NE(probe.pointer().buttons, 0);
  controller.releaseAll();
  probe.sync();
  EXPECT_EQ(probe.heldKeys(), "");
  EXPECT_EQ(probe.pointer().buttons, 0);
}

TEST_F(XTestInput, ScrollTurnsTheWheelInWholeNotchesTheRightWay) {
  QProcess field;
  field.setProgram(QStringLiteral(TOLMIRA_X11_TEXT_FIELD));
  field.start();
  ASSERT_TRUE(field.waitForStarted(10000));
  ASSERT_TRUE(waitForLine(field, [](const QByteArray& line) { return line == "ready"; }));
  move(100.0 / (kWidth - 1), 30.0 / (kHeight - 1));  // over the field
  // 50 pixels make a notch, 120 of Qt's angle units: two notches left, five down, then 200 up.
  controller.apply({{"action", "scroll"}, {"dx", 120}, {"dy", -260}});
  int x = 0, y = 0;
  auto turned = [&](int wantX, int wantY) {
    return waitForLine(field, [&](const QByteArray& line) {
      if (!line.startsWith("wheel:")) return false;
      const QList<QByteArray> parts = line.mid(6).split(',');
      x += parts.value(0).toInt();
      y += parts.value(1).toInt();
      return x == wantX && y == wantY;
    });
  };
  EXPECT_TRUE(turned(240, -600)) << "turned " << x << "," << y;
  controller.apply({{"action", "scroll"}, {"dx", 0}, {"dy", 10000}});
  EXPECT_TRUE(turned(240, -600 + 200 * 120)) << "turned " << x << "," << y;
  // Wheel notches are button presses: none stays held.
  probe.sync();
  EXPECT_EQ(probe.pointer().buttons, 0);
  field.kill();
  field.waitForFinished(5000);
}

TEST_F(XTestInput, BadRecordsChangeNothingOnTheServer) {
  move(0.5, 0.5);
  probe.sync();
  const auto before = probe.pointer();
  for (ValueMap bad : std::vector<ValueMap>{{{"action", "mouseMove"}, {"x", 1.5}, {"y", 0.5}},
                                            {{"action", "mouseDown"}, {"x", "0"}, {"y", 0}},
                                            {{"action", "keyDown"}, {"keyCode", 300}},
                                            {{"action", "keyDown"}, {"keyCode", -1}}}) {
    EXPECT_THROW(controller.apply(bad), tolmira::host::InvalidRemoteInput);
  }
  probe.sync();
  EXPECT_EQ(probe.pointer().x, before.x);
  EXPECT_EQ(probe.heldKeys(), "");
}

TEST_F(XTestInput, ADisplayThatGoesAwayMakesInputFailQuietly) {
  auto doomed = std::make_unique<XvfbServer>(640, 480);  // $DISPLAY points at it for now
  auto ownPoster = tolmira::os::makeXTestInputPoster();
  auto ownCapturer = tolmira::os::makeX11ScreenCapturer();
  const std::uint32_t id = std::get<std::vector<tolmira::os::DisplayInfo>>(ownCapturer->shareableDisplays()).front().id;
  RemoteInputController own([&] { return ownCapturer->activeDisplayBounds(id); }, *ownPoster);
  own.apply({{"action", "keyDown"}, {"keyCode", 56}});
  doomed->kill();
  // Keys post into nothing; pointer records have no display left to aim at.
  EXPECT_NO_THROW(own.apply({{"action", "keyUp"}, {"keyCode", 56}}));
  EXPECT_THROW(own.apply({{"action", "mouseMove"}, {"x", 0.5}, {"y", 0.5}}), tolmira::host::InvalidRemoteInput);
  EXPECT_NO_THROW(own.releaseAll());
  setenv("DISPLAY", server->display().c_str(), 1);
}

TEST_F(XTestInput, KeysAndButtonsAKilledRunLeftDownAreReleased) {
  {
    // A run that ends without letting go, as a crash or SIGKILL leaves it:
    // the server keeps what an XTest client pressed.
    auto crashed = tolmira::os::makeXTestInputPoster();
    RemoteInputController lost([this] { return capturer->activeDisplayBounds(display); }, *crashed);
    lost.apply({{"action", "keyDown"}, {"keyCode", 56}});
    lost.apply({{"action", "keyDown"}, {"keyCode", 0}});
    lost.apply({{"action", "mouseDown"}, {"x", 0.5}, {"y", 0.5}, {"button", "right"}});
  }
  probe.sync();
  ASSERT_NE(probe.heldKeys(), "");
  ASSERT_NE(probe.pointer().buttons, 0);
  auto next = tolmira::os::makeXTestInputPoster();
  next->releaseHeld();
  probe.sync();
  EXPECT_EQ(probe.heldKeys(), "");
  EXPECT_EQ(probe.pointer().buttons, 0);
}

TEST_F(XTestInput, AStoppedServerNeverHoldsTheCallerLong) {
  auto stalled = std::make_unique<XvfbServer>(640, 480);  // $DISPLAY points at it for now
  auto ownPoster = tolmira::os::makeXTestInputPoster();
  ownPoster->releaseHeld();  // learns the monitors
  ASSERT_NE(ownPoster->displays(), nullptr);
  const auto bounds = ownPoster->displays()->front().bounds;
  RemoteInputController own([&] { return std::optional(bounds); }, *ownPoster);
  own.apply({{"action", "keyDown"}, {"keyCode", 56}});

  stalled->pause();
  QElapsedTimer clock;
  clock.start();
  // The first record is sent and not answered; the ones after it are refused
  // whole; letting go still returns.
  EXPECT_THROW(own.apply({{"action", "keyDown"}, {"keyCode", 0}}), tolmira::host::RemoteInputTimedOut);
  for (int i = 0; i < 20; ++i) {
    EXPECT_THROW(own.apply({{"action", "mouseMove"}, {"x", 0.5}, {"y", 0.5}}), tolmira::host::RemoteInputTimedOut);
  }
  own.releaseAll();
  EXPECT_LT(clock.elapsed(), 3000) << "22 calls on a stopped server";

  stalled->resume();
  EXPECT_NO_THROW(own.apply({{"action", "keyDown"}, {"keyCode", 1}}));
  EXPECT_NO_THROW(own.apply({{"action", "keyUp"}, {"keyCode", 1}}));
  X11Painter stalledProbe;
  EXPECT_EQ(stalledProbe.heldKeys(), "") << "what was sent arrived, ups included";
  stalled.reset();
  setenv("DISPLAY", server->display().c_str(), 1);
}

// The customer's layout turns each key into its own character: keys are
// sent by position, never by character.
TEST_F(XTestInput, KeysTypeTheCharactersOfTheCustomersLayout) {
  struct Case {
    const char* layout;
    std::vector<int> keys;  // macOS key codes, by position on a US keyboard
    const char* typed;
  };
  for (const Case& c : std::vector<Case>{{"de", {16, 6, 41}, "zyö"},          // US y z ;
                                         {"fr", {12, 0, 13, 46}, "aqz,"}}) {  // US q a w m
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-display"), QString::fromStdString(server->display()),
                                 QString::fromLatin1(c.layout)}),
              0)
        << "setxkbmap (package x11-xkb-utils) could not set " << c.layout;
    QProcess field;
    field.setProgram(QStringLiteral(TOLMIRA_X11_TEXT_FIELD));
    field.start();
    ASSERT_TRUE(field.waitForStarted(10000));
    controller.apply({{"action", "mouseDown"}, {"x", 0.1}, {"y", 0.04}});
    controller.apply({{"action", "mouseUp"}, {"x", 0.1}, {"y", 0.04}});
    ASSERT_TRUE(waitForLine(field, [](const QByteArray& line) { return line == "ready"; })) << c.layout;
    for (int code : c.keys) tap(code);
    const QByteArray expected = QByteArray("text:") + c.typed;
    QByteArray last;
    EXPECT_TRUE(waitForLine(
        field, [&](const QByteArray& line) { return line == expected; }, &last))
        << c.layout << " last: " << last.toStdString();
    field.kill();
    field.waitForFinished(5000);
  }
  QProcess::execute(QStringLiteral("setxkbmap"),
                    {QStringLiteral("-display"), QString::fromStdString(server->display()), QStringLiteral("us")});
}

}  // namespace
