// The application shell on a real X server with a window manager: the
// interactive window as the desktop sees it, the lifecycle states the app
// library receives as the desktop changes, the authorized unattended run that
// shows nothing, and closing the window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <sstream>

#include "engine/channels/lifecycle_channel.h"
#include "host/shell/application_shell.h"
#include "tests/host/shell/x11_desktop.h"
#include "tests/host/support/fake_unattended_system.h"
#include "tests/integration/event_loop_wait.h"

namespace tolmira::host {
namespace {

using engine::LifecycleState;
using namespace std::chrono_literals;

const char* nameOf(LifecycleState state) { return engine::lifecycleStateName(state).data(); }

class ShellOnX11Test : public ::testing::Test, public engine::LifecycleObserver {
 protected:
  ~ShellOnX11Test() override {
    if (lifecycle_) lifecycle_->removeObserver(this);
    lifecycle_.reset();
    shell_.reset();
    // Let the app library's start-up calls finish before the next test.
    integration::waitUntil([] { return false; }, 100ms);
  }

  void launch(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tolmira-support");
    access_ = std::make_unique<UnattendedAccess>(unattended_.system(std::move(arguments)));
    delegate_ = std::make_unique<AppDelegate>(*access_, unattended_.error);
    ASSERT_EQ(delegate_->startUpCheck(), std::nullopt);
    shell_ = std::make_unique<ApplicationShell>(*delegate_, QStringLiteral(TOLMIRA_APP_LIBRARY_PATH),
                                                MainWindow::HostServices{});
    lifecycle_ = std::make_unique<engine::Lifecycle>(shell_->window().messenger().app());
    lifecycle_->addObserver(this);
    shell_->launch();
  }
  void authorize() { unattended_.authorize("Desk"); }

  void didChangeAppLifecycleState(LifecycleState state) override { received_.push_back(state); }

  // Waits until the last state the app library received is `state`.
  ::testing::AssertionResult becomes(LifecycleState state) {
    if (integration::waitUntil([&] { return !received_.empty() && received_.back() == state; }, 15s))
      return ::testing::AssertionSuccess();
    std::ostringstream seen;
    for (auto s : received_) seen << nameOf(s) << ' ';
    return ::testing::AssertionFailure() << "wanted " << nameOf(state) << ", received: " << seen.str();
  }

  xcb_window_t ourWindow() { return static_cast<xcb_window_t>(shell_->window().winId()); }
  bool listed(xcb_window_t window) {
    const auto clients = desktop_.clientList();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
  }

  testing::FakeUnattendedSystem unattended_;
  std::unique_ptr<UnattendedAccess> access_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<ApplicationShell> shell_;
  std::unique_ptr<engine::Lifecycle> lifecycle_;
  std::vector<LifecycleState> received_;
  testing::X11Desktop desktop_;
};

TEST_F(ShellOnX11Test, TheInteractiveWindowIsTitledSizedCentredAndOnTheTaskbar) {
  launch({});
  ASSERT_TRUE(integration::waitUntil([&] { return listed(ourWindow()); }, 10s));
  desktop_.activate(ourWindow());
  ASSERT_TRUE(becomes(LifecycleState::resumed));
  EXPECT_EQ(desktop_.name(ourWindow()), "Tolmira Support");
  const QRect geometry = desktop_.geometry(ourWindow());
  EXPECT_EQ(geometry.size(), QSize(720, 640));
  // Centred, give or take the window manager's frame.
  EXPECT_LE((geometry.center() - desktop_.screen().center()).manhattanLength(), 60)
      << geometry.x() << "," << geometry.y();
}

TEST_F(ShellOnX11Test, TheLifecycleFollowsTheDesktop) {
  launch({});
  ASSERT_TRUE(integration::waitUntil([&] { return listed(ourWindow()); }, 10s));
  desktop_.activate(ourWindow());
  ASSERT_TRUE(becomes(LifecycleState::resumed));

  // Another application takes the focus; our window stays in sight.
  const xcb_window_t other = desktop_.createWindow(QRect(0, 0, 120, 80), true);
  desktop_.map(other);
  desktop_.activate(other);
  EXPECT_TRUE(becomes(LifecycleState::inactive));

  // Something covers the whole screen, our window with it.
  const xcb_window_t cover = desktop_.createWindow(desktop_.screen(), false);
  desktop_.map(cover);
  EXPECT_TRUE(becomes(LifecycleState::hidden));
  desktop_.unmap(cover);
  EXPECT_TRUE(becomes(LifecycleState::inactive));

  desktop_.activate(ourWindow());
  EXPECT_TRUE(becomes(LifecycleState::resumed));

  shell_->window().showMinimized();
  EXPECT_TRUE(becomes(LifecycleState::hidden));
  desktop_.activate(ourWindow());
  EXPECT_TRUE(becomes(LifecycleState::resumed));

  shell_->window().hide();
  EXPECT_TRUE(becomes(LifecycleState::hidden));
  EXPECT_TRUE(std::find(received_.begin(), received_.end(), LifecycleState::hidden) != received_.end());
}

TEST_F(ShellOnX11Test, AnAuthorizedUnattendedRunShowsNoWindowAndSaysHidden) {
  authorize();
  launch({"--unattended"});
  ASSERT_TRUE(integration::waitUntil([&] { return !received_.empty(); }, 15s));
  EXPECT_EQ(received_.front(), LifecycleState::hidden);
  // Let the delegate's deferred pass over the windows run, and any window
  // the program had asked for reach the window manager.
  integration::waitUntil([] { return false; }, 300ms);

  for (QWindow* window : QGuiApplication::topLevelWindows()) EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(shell_->window().isVisible());
  EXPECT_EQ(shell_->window().windowOpacity(), 0.0);
  for (xcb_window_t window : desktop_.windowsOfProcess(static_cast<uint32_t>(::getpid()))) {
    EXPECT_FALSE(desktop_.viewable(window)) << window;
    EXPECT_FALSE(listed(window)) << window;
  }
  const auto clients = desktop_.clientList();
  for (xcb_window_t window : clients) EXPECT_NE(desktop_.name(window), "Tolmira Support");
  EXPECT_EQ(received_.back(), LifecycleState::hidden);
}

TEST_F(ShellOnX11Test, ClosingTheInteractiveWindowQuitsTheProgram) {
  launch({});
  ASSERT_TRUE(integration::waitUntil([&] { return listed(ourWindow()); }, 10s));
  QTimer::singleShot(0, [&] { desktop_.requestClose(ourWindow()); });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  deadline.start(20'000);
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the window closed but the program went on";
}

}  // namespace
}  // namespace tolmira::host
