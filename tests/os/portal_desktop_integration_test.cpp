// The desktop services through the desktop portal, on a real headless GNOME
// with xdg-desktop-portal and its GNOME half, run by
// scripts/with-headless-gnome.sh --portal. The desktop's own share dialog is
// answered by tests/os/answer_share_dialog as a customer would.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <future>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "host/input/remote_input_controller.h"
#include "os/portal_grant.h"
#include "os/serial_queue.h"
#include "os/user_defaults.h"
#include "os/wayland/wayland_desktop.h"
#include "tests/os/wayland_test_window.h"

namespace {

using tolmira::host::RemoteInputController;
using namespace tolmira::os;
using namespace wayland_test;

struct PortalDesktop : testing::Test {
  static inline std::unique_ptr<QProcess> window;
  static inline std::string windowTrouble;
  static void SetUpTestSuite() {
    windowTrouble = startTestWindow(window, TOLMIRA_DESKTOP_TEST_WINDOW, "scripts/with-headless-gnome.sh --portal");
  }
  static void TearDownTestSuite() { stopTestWindow(window); }

  void SetUp() override {
    ASSERT_EQ(windowTrouble, "");
    ASSERT_TRUE(wayland::portalAvailable()) << "the desktop portal's RemoteDesktop interface is not on the bus";
  }
  void TearDown() override {
    if (stream) stream->stop();
  }

  // Asks for access while the answering tool answers the dialog with
  // `answer`; the tool's exit status, once both are done.
  int askAndAnswer(const char* answer) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(TOLMIRA_ANSWER_SHARE_DIALOG), {QString::fromLatin1(answer)});
    if (!tool.waitForStarted(5000)) return -1;
    auto answered = std::make_shared<std::promise<void>>();
    desktop.permissions->requestAccess([answered] { answered->set_value(); });
    const bool came = answered->get_future().wait_for(std::chrono::seconds(40)) == std::future_status::ready;
    tool.waitForFinished(30000);
    if (!came) return -2;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -3;
  }

  std::optional<Error> startStream() {
    auto displays = desktop.capturer->shareableDisplays();
    if (auto* error = std::get_if<Error>(&displays)) return *error;
    const auto& list = std::get<std::vector<DisplayInfo>>(displays);
    if (list.size() != 1) return Error{"test", 0, "not one display to share"};
    display = list.front();
    StreamConfiguration configuration{display.width, display.height, 15, 3, true};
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
  wayland::WaylandDesktop desktop = wayland::makePortalDesktop(diagnostics);
  std::unique_ptr<SerialQueue> queue = makeThreadSerialQueue("portal-test-capture");
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  std::shared_ptr<CaptureStream> stream;
  DisplayInfo display;
};

TEST_F(PortalDesktop, NothingIsAllowedBeforeTheDialogIsAnswered) {
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed());
  EXPECT_FALSE(desktop.permissions->inputAllowed());
  EXPECT_TRUE(desktop.permissions->askedInDialog());
  EXPECT_TRUE(std::holds_alternative<Error>(desktop.capturer->shareableDisplays()));
}

TEST_F(PortalDesktop, SharedInTheDialogPicturesArriveAndClicksAndKeysReachTheWindow) {
  ASSERT_EQ(askAndAnswer("share"), 0) << diagnostics.str();
  ASSERT_TRUE(desktop.permissions->screenCaptureAllowed()) << diagnostics.str();
  ASSERT_TRUE(desktop.permissions->inputAllowed()) << "remote interaction was allowed in the dialog";
  ASSERT_EQ(startStream(), std::nullopt);
  EXPECT_EQ(display.width, 1280);
  EXPECT_EQ(display.height, 720);
  EXPECT_TRUE(output->waitForPicture([](int w, int h, const auto& p) {
    return w == 1280 && h == 720 && showsBlocks(w, h, p);
  })) << "no picture showed the four blocks";

  const std::uint32_t id = display.id;
  ASSERT_TRUE(desktop.capturer->activeDisplayBounds(id).has_value()) << "input has no display to aim at";
  RemoteInputController controller([&] { return desktop.capturer->activeDisplayBounds(id); }, *desktop.input);
  // At a person's pace, as in the GNOME tests.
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
  // The session's devices reach the window only once they first acted.
  ASSERT_TRUE(untilLineComes(
      *window, [&] { click(0.375, 0.25); }, [](const QByteArray& l) { return l == "click:green"; }))
      << "no click reached the window";
  apply({{"action", "scroll"}, {"dx", 0}, {"dy", 120}});
  EXPECT_TRUE(lineIs(*window, "wheel:up", &last)) << "last: " << last.toStdString();

  click(0.5, 0.75);
  const auto key = [&](int code, bool down) { apply({{"action", down ? "keyDown" : "keyUp"}, {"keyCode", code}}); };
  const auto tapShift = [&] {
    key(56, true);
    key(56, false);
  };
  ASSERT_TRUE(untilLineComes(*window, tapShift, [](const QByteArray& l) { return l == "shift:up"; }))
      << "no key reached the window";
  key(56, true);  // Shift
  key(4, true);   // H
  key(4, false);
  key(56, false);
  key(34, true);  // i
  key(34, false);
  EXPECT_TRUE(lineIs(*window, "text:Hi", &last)) << "last: " << last.toStdString();
  // Shift held is released with everything else: the next key is lower case.
  key(56, true);
  controller.releaseAll();
  key(7, true);  // x
  key(7, false);
  EXPECT_TRUE(lineIs(*window, "text:Hix", &last)) << "last: " << last.toStdString();
}

TEST_F(PortalDesktop, CancelledInTheDialogNothingIsAllowedAndTheAnswerComes) {
  ASSERT_EQ(askAndAnswer("cancel"), 0);
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed());
  EXPECT_FALSE(desktop.permissions->inputAllowed());
  EXPECT_TRUE(desktop.permissions->askedInDialog()) << "the refusal points to the desktop's dialog";
  EXPECT_TRUE(std::holds_alternative<Error>(desktop.capturer->shareableDisplays()));
  EXPECT_NE(diagnostics.str().find("declined"), std::string::npos) << diagnostics.str();
}

// Written from the permissions' own thread, read from the test's.
class SharedDiagnostics : public std::streambuf {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    std::lock_guard lock(mutex_);
    text_.push_back(char(c));
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    std::lock_guard lock(mutex_);
    text_.append(data, std::size_t(size));
    return size;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// GNOME's portal keeps no permission to drive the desktop, so a token from
// elsewhere is one it ignores: it shows its dialog, to nobody in an
// unattended run. The run gives up within seconds, with the permissions
// refused, the dialog gone and the kept token left alone.
TEST_F(PortalDesktop, AnUnattendedRunWhosePortalIgnoresTheTokenGivesUpWithinSeconds) {
  SharedDiagnostics told;
  std::ostream diagnosticsStream(&told);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::shared_ptr<UserDefaults> defaults = makeJsonUserDefaults(folder.filePath("user-defaults.json").toStdString());
  defaults->update({{kPortalRestoreTokenKey, DefaultsValue(std::string("token-this-portal-never-gave"))}});
  const auto began = std::chrono::steady_clock::now();
  auto unattended = wayland::makeUnattendedPortalDesktop(diagnosticsStream, defaults);
  while (told.text().empty() && std::chrono::steady_clock::now() - began < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_LT(waited, std::chrono::seconds(12)) << told.text();
  EXPECT_NE(told.text().find("not answered in time"), std::string::npos) << told.text();
  EXPECT_EQ(told.text().find("token-this-portal"), std::string::npos) << "the token is never told";
  EXPECT_FALSE(unattended.permissions->screenCaptureAllowed());
  EXPECT_EQ(defaults->stringValue(kPortalRestoreTokenKey), "token-this-portal-never-gave");
  unattended.permissions.reset();  // no new open in the way of the check below
  // The dialog went with its request: nothing is left to answer.
  QProcess tool;
  tool.start(QStringLiteral(TOLMIRA_ANSWER_SHARE_DIALOG), {QStringLiteral("cancel")});
  ASSERT_TRUE(tool.waitForFinished(40000));
  EXPECT_EQ(tool.exitCode(), 1) << "a dialog was still up";
}

// At install the person answers the dialog; GNOME's portal grants the
// session but keeps nothing for later, which the install refuses with.
TEST_F(PortalDesktop, AskingToKeepTheGrantOnGnomesPortalIsAnsweredButNotKept) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::ForwardedChannels);
  tool.start(QStringLiteral(TOLMIRA_ANSWER_SHARE_DIALOG), {QStringLiteral("share")});
  ASSERT_TRUE(tool.waitForStarted(5000));
  auto asking = std::async(std::launch::async, [] { return askPortalToKeepGrant(); });
  ASSERT_EQ(asking.wait_for(std::chrono::seconds(40)), std::future_status::ready);
  const PortalGrantAnswer answer = asking.get();
  tool.waitForFinished(30000);
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_EQ(int(answer.outcome), int(PortalGrantAnswer::Outcome::notKept)) << answer.reason;
  EXPECT_EQ(answer.restoreToken, "");
}

TEST_F(PortalDesktop, AnUnansweredDialogDoesNotHoldTheProgramWhenItCloses) {
  auto answered = std::make_shared<std::promise<void>>();
  desktop.permissions->requestAccess([answered] { answered->set_value(); });
  // The dialog is up and nobody answers; the program closes.
  auto closing = std::async(std::launch::async, [&] { desktop.permissions.reset(); });
  EXPECT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "closing waited for the dialog";
  EXPECT_EQ(answered->get_future().wait_for(std::chrono::seconds(1)), std::future_status::ready);
  // The withdrawn dialog goes away with its request.
  QProcess tool;
  tool.start(QStringLiteral(TOLMIRA_ANSWER_SHARE_DIALOG), {QStringLiteral("cancel")});
  tool.waitForFinished(30000);
}

TEST_F(PortalDesktop, GivenBackAtTheEndOfSupportTheDesktopEndsTheSharing) {
  ASSERT_EQ(askAndAnswer("share"), 0) << diagnostics.str();
  ASSERT_EQ(startStream(), std::nullopt);
  desktop.permissions->giveBack();
  // The desktop closes its side of the session, and the stream with it.
  const std::string reason = output->waitForStop();
  EXPECT_FALSE(reason.empty()) << "the stream still runs on a session given back";
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed()) << "the next start would share without asking";
  EXPECT_FALSE(desktop.permissions->inputAllowed());
}

// Last: it ends the portal for the rest of the run.
TEST_F(PortalDesktop, WhenThePortalGoesAwayTheStreamStopsAndNothingIsAllowed) {
  ASSERT_EQ(askAndAnswer("share"), 0) << diagnostics.str();
  ASSERT_EQ(startStream(), std::nullopt);
  // The portal ends as on a desktop that quits: its process goes, and with
  // it every session it held.
  QDBusMessage owner = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
  owner.setArguments({QStringLiteral("org.freedesktop.portal.Desktop")});
  const QDBusMessage pid = QDBusConnection::sessionBus().call(owner);
  ASSERT_EQ(pid.type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(::kill(pid_t(pid.arguments().value(0).toUInt()), SIGTERM), 0);
  const std::string reason = output->waitForStop();
  EXPECT_EQ(reason.rfind("Screen sharing stopped: ", 0), 0u) << reason;
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed()) << "a capture restart would share without asking";
  EXPECT_FALSE(desktop.capturer->activeDisplayBounds(display.id).has_value()) << "input still aims at the old session";
}

}  // namespace
