// Holds the client to its promise of keeping only the newest frame: a
// producer delivers 4 MiB frames at 60 fps while the peer acknowledges each
// frame only after half a second, so almost every frame must be dropped.
// Reports the client's resident memory over the run.
//
//   pacing_memory_bench [--seconds 20] [--ack-delay-ms 500] [--frame-mib 4] [--fps 60]

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>

#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/connection/qt_enrollment_http.h"
#include "app/services/relay_client/connection/qt_relay_socket.h"
#include "app/services/relay_client/web_socket_relay_client.h"
#include "engine/qt_scheduler.h"
#include "engine/testing/event_loop_wait.h"
#include "slow_ack_peer.h"

namespace {

using namespace tolmira;
constexpr double kMiB = 1024.0 * 1024.0;

std::int64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

int option(const QStringList& arguments, const QString& name, int fallback) {
  const auto at = arguments.indexOf(name);
  return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
  return engine::testing::waitUntil(done, std::chrono::milliseconds(milliseconds));
}

template <typename T>
void await(engine::Task<T> task) {
  engine::testing::awaitTask(std::move(task));
}

int fail(const char* what) {
  std::fprintf(stderr, "pacing_memory_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.value(1) == QStringLiteral("--peer"))
    return bench::runSlowAckPeer(arguments.value(2), arguments.value(3), arguments.value(4).toInt());

  const int seconds = option(arguments, QStringLiteral("--seconds"), 20);
  const int ackDelayMs = option(arguments, QStringLiteral("--ack-delay-ms"), 500);
  const std::size_t frameBytes = static_cast<std::size_t>(option(arguments, QStringLiteral("--frame-mib"), 4)) << 20;
  const int fps = option(arguments, QStringLiteral("--fps"), 60);

  // A throwaway certificate for the peer, trusted the way SSL_CERT_FILE would be.
  QTemporaryDir directory;
  const QString certificate = directory.filePath(QStringLiteral("peer.pem"));
  const QString key = directory.filePath(QStringLiteral("peer.key"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                            "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj",
                                            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return fail("the openssl command line is needed");
  trustCertificatesFrom(certificate.toStdString());

  QProcess peer;
  peer.start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--peer"), certificate, key, QString::number(ackDelayMs)});
  if (!peer.waitForReadyRead(10000)) return fail("the peer did not start");
  const int port = peer.readLine().trimmed().toInt();

  engine::QtScheduler scheduler;
  WebSocketRelayClient client(scheduler, RelaySettings{}, std::make_unique<QtEnrollmentHttp>(scheduler),
                              std::make_unique<QtRelaySocketConnector>(scheduler));
  bool technician = false;
  int lost = 0;
  const auto subscription = client.events().listen([&](const RelayEvent& event) {
    technician = technician || std::holds_alternative<relay_event::TechnicianConnected>(event);
    lost += std::holds_alternative<relay_event::RelayDisconnected>(event) ? 1 : 0;
  });
  const protocol::Json response{
      {"support_id", "123456789"},
      {"session_id", bench::kPeerSessionId},
      {"ticket", "bench-ticket"},
      {"relay_url", "wss://localhost:" + std::to_string(port) + "/relay"},
      {"expires_at", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).toStdString()},
      {"video_ack", true}};
  await(client.connect(Enrollment::fromJson(response)));
  if (!waitUntil([&] { return technician; }, 10000)) return fail("the peer never said technician.connected");

  const std::int64_t before = residentBytes();
  std::int64_t afterWarmUp = 0;
  std::int64_t peakAfterWarmUp = 0;
  std::int64_t peak = before;
  std::int64_t produced = 0;
  QTimer producer;
  producer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&producer, &QTimer::timeout, [&] {
    // A fresh picture every time, every page written, as a capture delivers it.
    engine::Bytes frame(frameBytes, static_cast<std::uint8_t>(++produced));
    client.sendFrame(std::move(frame));
  });
  QTimer sampler;
  const auto started = std::chrono::steady_clock::now();
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const std::int64_t now = residentBytes();
    peak = std::max(peak, now);
    if (std::chrono::steady_clock::now() - started < std::chrono::seconds(2)) return;
    if (afterWarmUp == 0) afterWarmUp = now;
    peakAfterWarmUp = std::max(peakAfterWarmUp, now);
  });
  producer.start(1000 / fps);
  sampler.start(50);
  waitUntil([] { return false; }, seconds * 1000);
  producer.stop();
  sampler.stop();
  const std::int64_t end = residentBytes();

  await(client.disconnect());
  waitUntil([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }, 10000);
  const long long sent = peer.readLine().trimmed().toLongLong();
  peer.waitForFinished(5000);

  const double frameMiB = static_cast<double>(frameBytes) / kMiB;
  std::printf("producer: %lld frames of %.0f MiB at %d fps for %d s; peer acknowledges after %d ms\n",
              static_cast<long long>(produced), frameMiB, fps, seconds, ackDelayMs);
  std::printf("frames the peer received: %lld (%lld dropped as stale)\n", sent, produced - sent);
  std::printf("RSS before streaming:        %7.1f MiB\n", before / kMiB);
  std::printf("RSS after 2 s of streaming:  %7.1f MiB\n", afterWarmUp / kMiB);
  std::printf("RSS peak after warm-up:      %7.1f MiB\n", peakAfterWarmUp / kMiB);
  std::printf("RSS at the end:              %7.1f MiB\n", end / kMiB);
  std::printf("growth after warm-up:        %7.1f MiB = %.2f frames (goal: under 2 frames)\n",
              (peakAfterWarmUp - afterWarmUp) / kMiB, (peakAfterWarmUp - afterWarmUp) / kMiB / frameMiB);
  std::printf("peak growth over the run:    %7.1f MiB = %.2f frames\n", (peak - before) / kMiB,
              (peak - before) / kMiB / frameMiB);
  std::printf("connection losses reported:  %d\n", lost);
  return 0;
}
