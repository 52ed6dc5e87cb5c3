#include "gateway_fixture.h"

#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/connection/qt_enrollment_http.h"
#include "app/services/relay_client/connection/qt_relay_socket.h"
#include "required_peers.h"

namespace tolmira::integration {

std::unique_ptr<Gateway> GatewayTest::gateway_;
std::string GatewayTest::missingReason_;

void GatewayTest::SetUpTestSuite() {
  if (!NodeProcess::gatewayAvailable()) {
    missingReason_ = "node or the development gateway's node_modules are missing (run npm ci in tools/gateway)";
    return;
  }
  auto gateway = std::make_unique<Gateway>();
  if (!gateway->process.start(
          QStringLiteral("bin/gateway.js"),
          {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-dir"), gateway->stateDirectory.path(),
           QStringLiteral("--control"), QStringLiteral("--quiet")})) {
    missingReason_ = "the development gateway did not start";
    return;
  }
  // The first start makes a development CA with openssl, which takes a moment.
  const auto listening =
      gateway->process.waitFor([](const Json& e) { return e.value("event", "") == "listening"; }, 60s);
  if (!listening) {
    missingReason_ = "the development gateway did not report its port: " + gateway->process.errorOutput().toStdString();
    return;
  }
  gateway->port = (*listening)["port"].get<int>();
  gateway->ca = (*listening)["ca"].get<std::string>();
  gateway->enrollUrl = (*listening)["enroll"].get<std::string>();
  gateway->origin = "https://localhost:" + std::to_string(gateway->port);

  // The agent's side trusts the development CA the standard way.
  qputenv("SSL_CERT_FILE", QByteArray::fromStdString(gateway->ca));
  qputenv("TOLMIRA_ENROLL_URL", QByteArray::fromStdString(gateway->enrollUrl));
  qputenv("TOLMIRA_ORIGIN", QByteArray::fromStdString(gateway->origin));
  qputenv("XDG_CONFIG_HOME", gateway->stateDirectory.path().toUtf8());  // no personal relay.ini
  applyCertificateTrustFromEnvironment();
  gateway_ = std::move(gateway);
}

void GatewayTest::TearDownTestSuite() { gateway_.reset(); }

void GatewayTest::SetUp() {
  TOLMIRA_REQUIRE_PEER(gateway_, missingReason_);
  client = makeClient();
  eventSubscription = client->events().listen([this](const RelayEvent& event) { events.push_back(event); });
}

void GatewayTest::TearDown() {
  if (client) awaitTask(client->disconnect());
  technician.reset();
  eventSubscription.cancel();
  client.reset();
}

std::unique_ptr<WebSocketRelayClient> GatewayTest::makeClient(const std::optional<RelaySettings>& settings) {
  return std::make_unique<WebSocketRelayClient>(
      scheduler, settings.value_or(loadRelaySettings(defaultRelaySettingsPath(), processEnvironment())),
      std::make_unique<QtEnrollmentHttp>(scheduler), std::make_unique<QtRelaySocketConnector>(scheduler),
      [this](const std::string& line) { diagnostics.push_back(line); }, makeThreadFileWorker(scheduler));
}

Enrollment GatewayTest::enrollAndConnect() {
  Enrollment enrollment = awaitTask(client->enroll("Integration Customer", "Test Machine", "macos"));
  awaitTask(client->connect(enrollment));
  return enrollment;
}

void GatewayTest::technicianJoins() {
  technician = std::make_unique<NodeProcess>();
  ASSERT_TRUE(
      technician->start(QStringLiteral("bin/technician.js"),
                        {QStringLiteral("--url"), QString::fromStdString(gateway_->origin), QStringLiteral("--ca"),
                         QString::fromStdString(gateway_->ca), QStringLiteral("--wait-session"),
                         QStringLiteral("--join-timeout"), QStringLiteral("20")}));
  ASSERT_TRUE(technician->waitFor([](const Json& e) { return e.value("event", "") == "joined"; }, 30s))
      << technician->errorOutput().toStdString();
  ASSERT_TRUE(waitForEvent<relay_event::TechnicianConnected>());
}

}  // namespace tolmira::integration
