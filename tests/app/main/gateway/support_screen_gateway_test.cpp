// The real app library in the real window, against the development gateway
// and its scripted technician, with a scripted host channel: a whole attended
// session as a customer goes through it. With TOLMIRA_SCREENSHOT_DIR set it
// also saves the window at each step (idle, waiting, connected, error), which
// is how the pictures in docs/ are taken (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "contract/host_channel.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/method_channel.h"
#include "event_loop_wait.h"
#include "host/shell/main_window.h"
#include "node_process.h"

namespace {

using namespace std::chrono_literals;
using tolmira::integration::Json;
using tolmira::integration::NodeProcess;
using tolmira::integration::waitUntil;

// The host side of the channels, as a test scripts it.
struct ScriptedHost : engine::StreamHandler {
  bool screenRecording = true;
  int startCaptures = 0;
  int stopCaptures = 0;

  void registerOn(engine::Messenger::Endpoint& host) {
    engine::MethodChannel(host, tolmira::contract::kHostChannel)
        .setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) { answer(call, result); });
    engine::EventChannelSource(host, tolmira::contract::kFramesChannel).setStreamHandler(this);
  }
  void answer(const engine::MethodCall& call, const engine::MethodResult& result) {
    if (call.method == "capabilities") {
      result.success(engine::ValueMap{{"platform", "macos"},
                                      {"deviceName", "Reception-PC"},
                                      {"screenShare", true},
                                      {"remoteControl", true},
                                      {"videoH264", true},
                                      {"unattended", false},
                                      {"unattendedName", ""}});
    } else if (call.method == "permissions" || call.method == "requestPermissions") {
      result.success(engine::ValueMap{{"screenRecording", screenRecording}, {"accessibility", true}});
    } else if (call.method == "startCapture") {
      ++startCaptures;
      result.success();
    } else if (call.method == "stopCapture") {
      ++stopCaptures;
      result.success();
    } else if (call.method == "configureStream" || call.method == "injectInput" || call.method == "releaseInput" ||
               call.method == "createDesktopShortcut") {
      result.success();
    } else {
      result.notImplemented();
    }
  }
  std::optional<engine::PlatformError> onListen(const engine::Value&, engine::EventSink) override {
    return std::nullopt;
  }
  void onCancel(const engine::Value&) override {}
};

class SupportScreenGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NodeProcess::gatewayAvailable())
        << "the development gateway cannot run here: install node and run npm ci in tools/gateway";
    ASSERT_TRUE(gateway.start(QStringLiteral("bin/gateway.js"),
                              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-dir"),
                               state.path(), QStringLiteral("--quiet")}));
    const auto listening = gateway.waitFor([](const Json& e) { return e.value("event", "") == "listening"; }, 60s);
    ASSERT_TRUE(listening) << gateway.errorOutput().toStdString();
    origin = "https://localhost:" + std::to_string((*listening)["port"].get<int>());
    ca = (*listening)["ca"].get<std::string>();
    qputenv("SSL_CERT_FILE", QByteArray::fromStdString(ca));
    qputenv("TOLMIRA_ENROLL_URL", QByteArray::fromStdString((*listening)["enroll"].get<std::string>()));
    qputenv("TOLMIRA_ORIGIN", QByteArray::fromStdString(origin));
    qputenv("XDG_CONFIG_HOME", state.path().toUtf8());  // fresh preferences, no personal settings
  }

  template <typename W>
  W* find(const char* key) {
    auto* widget = window->findChild<W*>(QString::fromUtf8(key));
    EXPECT_NE(widget, nullptr) << key;
    return widget;
  }
  QString status() { return find<QLabel>("connection-status")->accessibleName(); }
  bool waitForStatus(const QString& text) {
    const bool seen = waitUntil([&] { return status() == text; }, 20s);
    if (!seen) ADD_FAILURE() << "status stayed " << status().toStdString() << ", expected " << text.toStdString();
    return seen;
  }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  void snapshot(const char* name) {
    const QByteArray folder = qgetenv("TOLMIRA_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    // Let the last change reach the screen (its frame is posted) before it is taken.
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
    QDir().mkpath(QString::fromUtf8(folder));
    const QString path = QDir(QString::fromUtf8(folder)).filePath(QStringLiteral("support-%1.png").arg(name));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }

  QTemporaryDir state;
  NodeProcess gateway;
  std::string origin;
  std::string ca;
  ScriptedHost host;
  std::unique_ptr<tolmira::host::MainWindow> window;
};

TEST_F(SupportScreenGatewayTest, ACustomerStartsSupportATechnicianJoinsAndTheCustomerStopsIt) {
  window = std::make_unique<tolmira::host::MainWindow>(
      QStringLiteral(TOLMIRA_APP_LIBRARY_PATH), [this](engine::Messenger::Endpoint& endpoint) -> std::shared_ptr<void> {
        host.registerOn(endpoint);
        return nullptr;
      });
  window->show();
  ASSERT_TRUE(waitUntil([&] { return find<QLabel>("computer-name")->accessibleName() == "PC: Reception-PC"; }, 30s));

  QTest::keyClicks(find<QLineEdit>("customer-name"), QStringLiteral("Ada Lovelace"));
  click(find<QCheckBox>("support-consent"));
  auto* start = find<QAbstractButton>("support-action");
  ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }, 20s));
  snapshot("idle");

  click(start);
  ASSERT_TRUE(waitForStatus("Waiting for a Tolmira technician. Stop support ends access at any time."));
  auto* stop = find<QAbstractButton>("stop-support");
  EXPECT_TRUE(stop->isEnabled());
  snapshot("waiting");

  NodeProcess technician;
  ASSERT_TRUE(technician.start(
      QStringLiteral("bin/technician.js"),
      {QStringLiteral("--url"), QString::fromStdString(origin), QStringLiteral("--ca"), QString::fromStdString(ca),
       QStringLiteral("--wait-session"), QStringLiteral("--join-timeout"), QStringLiteral("20")}));
  ASSERT_TRUE(technician.waitFor([](const Json& e) { return e.value("event", "") == "joined"; }, 30s))
      << technician.errorOutput().toStdString();
  ASSERT_TRUE(waitForStatus("A Tolmira technician is connected."));
  EXPECT_TRUE(find<QAbstractButton>("chat-files")->isEnabled());
  EXPECT_EQ(host.startCaptures, 1);
  snapshot("connected");

  click(stop);
  ASSERT_TRUE(waitForStatus("Disconnected. Your desktop is not being shared."));
  // The screen reads as ended at once; input is released and capture stopped right after.
  EXPECT_TRUE(waitUntil([&] { return host.stopCaptures >= 1; }, 10s));
  EXPECT_FALSE(find<QCheckBox>("support-consent")->isChecked());

  host.screenRecording = false;
  click(find<QCheckBox>("support-consent"));
  ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }, 20s));
  click(start);
  ASSERT_TRUE(waitForStatus("Allow Screen Recording in System Settings, then try again."));
  snapshot("error");
  window.reset();
}

}  // namespace
