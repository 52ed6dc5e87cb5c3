// The keep-awake on a real session bus (a private dbus-daemon) with a screen
// saver service of the test's own: an activity inhibits with its reason and
// releases its cookie when it ends, even when it ends before the answer came;
// without a bus, activities do nothing and never wait.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>

#include "os/keep_awake.h"
#include "tests/integration/event_loop_wait.h"

namespace {

using namespace std::chrono_literals;

class ScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  std::vector<std::pair<QString, QString>> inhibits;
  std::vector<uint> released;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    inhibits.emplace_back(application, reason);
    return uint(41 + inhibits.size());
  }
  void UnInhibit(uint cookie) { released.push_back(cookie); }
};

struct SessionBus : testing::Test {
  static inline QProcess* daemon = nullptr;
  static inline QString address;

  static void SetUpTestSuite() {
    daemon = new QProcess;
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon->waitForStarted(10000)) << "dbus-daemon is missing";
    ASSERT_TRUE(tolmira::integration::waitUntil([] { return daemon->canReadLine(); }, 10s));
    address = QString::fromUtf8(daemon->readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  }
  static void TearDownTestSuite() {
    daemon->kill();
    daemon->waitForFinished(5000);
    delete daemon;
  }
};

TEST_F(SessionBus, AnActivityInhibitsWithItsReasonAndReleasesItsCookie) {
  ScreenSaver saver;
  QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("screen-saver"));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
  ASSERT_TRUE(
      service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
  auto keepAwake = tolmira::os::makeDBusKeepAwake();

  auto activity = keepAwake->begin("An authorized Tolmira support session is active.");
  ASSERT_TRUE(tolmira::integration::waitUntil([&] { return !saver.inhibits.empty(); }, 10s));
  EXPECT_EQ(saver.inhibits[0].second, QStringLiteral("An authorized Tolmira support session is active."));
  tolmira::integration::waitUntil([] { return false; }, 200ms);  // the cookie comes back
  activity.reset();
  ASSERT_TRUE(tolmira::integration::waitUntil([&] { return !saver.released.empty(); }, 10s));
  EXPECT_EQ(saver.released, std::vector<uint>{42});

  // Ended before the answer arrived: the cookie is released when it comes.
  keepAwake->begin("again").reset();
  ASSERT_TRUE(tolmira::integration::waitUntil([&] { return saver.released.size() == 2; }, 10s));
  EXPECT_EQ(saver.released[1], 43u);
  service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
  QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver"));
}

TEST_F(SessionBus, WithoutAScreenSaverActivitiesDoNothingAndNeverWait) {
  auto keepAwake = tolmira::os::makeDBusKeepAwake();
  QElapsedTimer clock;
  clock.start();
  auto activity = keepAwake->begin("nobody listens");
  EXPECT_LT(clock.elapsed(), 1000) << "beginning waited for a service that is not there";
  tolmira::integration::waitUntil([] { return false; }, 200ms);
  clock.restart();
  activity.reset();  // no service, no error, no wait
  EXPECT_LT(clock.elapsed(), 1000) << "ending waited for a service that is not there";

  // A screen saver that appears later is not left holding a stale inhibit.
  ScreenSaver saver;
  QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("late-screen-saver"));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
  ASSERT_TRUE(
      service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
  tolmira::integration::waitUntil([] { return false; }, 200ms);
  EXPECT_TRUE(saver.inhibits.empty());
  service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
  QDBusConnection::disconnectFromBus(QStringLiteral("late-screen-saver"));
}

}  // namespace

#include "dbus_keep_awake_integration_test.moc"
