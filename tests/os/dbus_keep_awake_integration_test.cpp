// The keep-awake on real buses (two private dbus-daemons, one standing in for
// the system bus) with a screen saver service and a logind of the test's own:
// an activity inhibits with its reason and releases its cookie when it ends,
// and holds logind's idle and sleep inhibitor until it ends, even when it
// ends before the answers came; without the services, activities do nothing
// and never wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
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

// logind's manager: each inhibitor is a pipe whose write end goes to the
// caller; the read end sees the hang-up once every copy is closed.
class Logind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  std::vector<QStringList> inhibits;
  std::vector<int> readEnds;
  ~Logind() override {
    for (int fd : readEnds) ::close(fd);
  }
  bool held(std::size_t i) const {
    pollfd poll{readEnds.at(i), POLLIN, 0};
    return ::poll(&poll, 1, 0) == 0;
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
    inhibits.push_back({what, who, why, mode});
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    readEnds.push_back(ends[0]);
    QDBusUnixFileDescriptor writeEnd(ends[1]);  // a copy of its own
    ::close(ends[1]);
    return writeEnd;
  }
};

QString startBus(QProcess*& daemon) {
  daemon = new QProcess;
  daemon->start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!daemon->waitForStarted(10000)) return {};
  if (!tolmira::integration::waitUntil([&] { return daemon->canReadLine(); }, 10s)) return {};
  return QString::fromUtf8(daemon->readLine().trimmed());
}

void stopBus(QProcess*& daemon) {
  daemon->kill();
  daemon->waitForFinished(5000);
  delete daemon;
  daemon = nullptr;
}

struct SessionBus : testing::Test {
  static inline QProcess* daemon = nullptr;
  static inline QProcess* systemDaemon = nullptr;
  static inline QString address;
  static inline QString systemAddress;

  static void SetUpTestSuite() {
    address = startBus(daemon);
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon is missing";
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    systemAddress = startBus(systemDaemon);
    ASSERT_FALSE(systemAddress.isEmpty()) << "dbus-daemon is missing";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemAddress.toUtf8());
  }
  static void TearDownTestSuite() {
    stopBus(daemon);
    stopBus(systemDaemon);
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

TEST_F(SessionBus, AnActivityHoldsLogindsIdleAndSleepInhibitorUntilItEnds) {
  Logind logind;
  QDBusConnection service = QDBusConnection::connectToBus(systemAddress, QStringLiteral("logind"));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
  ASSERT_TRUE(
      service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
  auto keepAwake = tolmira::os::makeDBusKeepAwake();

  auto activity = keepAwake->begin("An authorized Tolmira support session is active.");
  ASSERT_TRUE(tolmira::integration::waitUntil([&] { return !logind.inhibits.empty(); }, 10s));
  EXPECT_EQ(logind.inhibits[0], (QStringList{"idle:sleep", QCoreApplication::applicationName(),
                                             "An authorized Tolmira support session is active.", "block"}));
  tolmira::integration::waitUntil([] { return false; }, 300ms);  // the descriptor comes back
  EXPECT_TRUE(logind.held(0)) << "held while the activity runs";
  activity.reset();
  EXPECT_TRUE(tolmira::integration::waitUntil([&] { return !logind.held(0); }, 10s)) << "released when it ends";

  // Ended before the answer arrived: the descriptor is let go when it comes.
  keepAwake->begin("again").reset();
  ASSERT_TRUE(tolmira::integration::waitUntil([&] { return logind.inhibits.size() == 2; }, 10s));
  EXPECT_TRUE(tolmira::integration::waitUntil([&] { return !logind.held(1); }, 10s));
  service.unregisterService(QStringLiteral("org.freedesktop.login1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

TEST_F(SessionBus, WithoutAScreenSaverOrLogindActivitiesDoNothingAndNeverWait) {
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
