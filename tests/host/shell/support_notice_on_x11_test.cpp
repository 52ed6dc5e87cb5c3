// The notice of an unattended session on a real X server with a window
// manager that has no system tray (openbox): a window kept above the others,
// named, with fixed text, that the window manager cannot close; a click on
// its "Stop support" button, made as a person makes it, stops support; it
// goes when the last authorized capture ends.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "host/shell/support_notice.h"
#include "tests/host/shell/x11_desktop.h"
#include "tests/integration/event_loop_wait.h"

namespace tolmira::host {
namespace {

using namespace std::chrono_literals;

TEST(SupportNoticeOnX11, EachCaptureShowsANoticeAboveOtherWindowsWhoseButtonStopsSupport) {
  testing::X11Desktop desktop;
  int stops = 0;
  auto notice = std::make_shared<SupportNotice>([&stops] { ++stops; });
  auto whileActive = makeSupportNoticeWhileActive(notice);
  EXPECT_EQ(notice->window(), nullptr) << "nothing before a technician is connected";

  auto capture = whileActive->begin("An authorized Tolmira support session is active.");
  auto restarted = whileActive->begin("An authorized Tolmira support session is active.");
  ASSERT_FALSE(notice->inTray()) << "openbox has no tray";
  ASSERT_NE(notice->window(), nullptr);
  const auto window = static_cast<xcb_window_t>(notice->window()->winId());
  ASSERT_TRUE(integration::waitUntil([&] { return desktop.viewable(window); }, 10s));
  EXPECT_EQ(desktop.name(window), "Tolmira Support");
  EXPECT_TRUE(integration::waitUntil([&] { return desktop.keptAbove(window); }, 10s));
  const auto* text = notice->window()->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(),
            "A technician is connected to this computer through Tolmira unattended access and can see and control it.");
  EXPECT_EQ(text->textFormat(), Qt::PlainText);

  // Closing it through the window manager leaves it where it is.
  desktop.requestClose(window);
  integration::waitUntil([] { return false; }, 300ms);
  EXPECT_TRUE(desktop.viewable(window));

  // A click on the button where the X server shows it.
  integration::waitUntil([] { return false; }, 300ms);  // placed by the window manager
  const QPoint inWindow = notice->stopButton()->mapTo(notice->window(), notice->stopButton()->rect().center());
  const QPoint onScreen = desktop.geometry(window).topLeft() + inWindow;
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(onScreen.x()),
                               QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("1")}),
            0)
      << "xdotool is missing";
  EXPECT_TRUE(integration::waitUntil([&] { return stops == 1; }, 10s));

  capture.reset();
  integration::waitUntil([] { return false; }, 200ms);
  EXPECT_TRUE(desktop.viewable(window)) << "a capture still runs";
  restarted.reset();
  EXPECT_TRUE(integration::waitUntil([&] { return !desktop.viewable(window); }, 10s));
}

// The application's quit closes every window first and stops if one refuses:
// a notice on screen must not keep a termination signal from ending the run.
TEST(SupportNoticeOnX11, AShownNoticeLetsTheApplicationQuit) {
  auto notice = std::make_shared<SupportNotice>([] {});
  auto activity = makeSupportNoticeWhileActive(notice)->begin("support");
  ASSERT_TRUE(integration::waitUntil([&] { return notice->window() && notice->window()->isVisible(); }, 10s));
  bool quitted = false;
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QTimer::singleShot(3000, [] { QCoreApplication::exit(7); });
  quitted = QCoreApplication::exec() == 0;
  EXPECT_TRUE(quitted) << "the quit went through";
  activity.reset();
  integration::waitUntil([] { return false; }, 100ms);
}

}  // namespace
}  // namespace tolmira::host
