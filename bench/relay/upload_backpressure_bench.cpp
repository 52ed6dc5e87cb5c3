// An upload through a slow uplink: the real relay client and its sending
// loop, on the Qt event loop and the real clock, against a socket stand-in
// whose uplink carries a fixed number of bytes per second and holds the rest
// in memory, as a real socket's buffers do. For each link rate it reports the
// upload's throughput against the link's own rate, the client's resident
// memory against idle, whether the session stayed up (pings answered behind
// the queue), and how long after the last byte left "… was sent." came.
//
//   upload_backpressure_bench [--size-mib 200] [--rates-mib 1,10] [--blind]
//
// Goals: at least 90 % of the link rate, memory within a few MiB of idle, no
// loss of the connection, "was sent." within a second of the last byte.
// --blind adds a run per rate with a socket that hides its queue (always 0
// bytes to write), as QWebSocket's own count did: what uploads were like
// without back-pressure.

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

#include "app/services/relay_client/web_socket_relay_client.h"
#include "app/services/sha256.h"
#include "engine/qt_scheduler.h"
#include "engine/testing/event_loop_wait.h"
#include "throttled_link.h"

namespace {

using namespace tolmira;
using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr const char* kSessionId = "bench-session";

std::int64_t statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size())) * 1024;
  return 0;
}
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

using engine::testing::awaitTask;
using engine::testing::waitUntil;

class NoEnrollment final : public EnrollmentHttp {
 public:
  engine::Task<HttpResponse> post(std::string, Headers, std::string) override {
    throw std::logic_error("the benchmark connects with a prepared enrollment");
    co_return HttpResponse{};
  }
};

std::string envelope(const char* type, std::int64_t sequence, protocol::Json payload) {
  return protocol::ControlEnvelope(type, kSessionId, sequence, std::move(payload)).encode();
}

std::string writeFile(const std::string& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  Sha256Hasher hasher;
  std::vector<std::uint8_t> block(1 << 20);
  for (std::int64_t written = 0; written < bytes; written += static_cast<std::int64_t>(block.size())) {
    for (std::size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<std::uint8_t>((written + i) * 2654435761u >> 24);
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(bytes - written, block.size()));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    hasher.update(std::span(block).first(n));
  }
  return hasher.finishHex();
}

struct Outcome {
  double seconds = 0;       // from acceptance until the last byte left
  double wasSentAfter = 0;  // "was sent." minus the last byte's departure
  std::int64_t memoryGrowth = 0;
  std::int64_t queuedHighWater = 0;
  int pongs = 0;
  int losses = 0;
  bool sent = false;
  std::int64_t carried = 0;  // bytes the link had carried by the end
};

Outcome upload(const std::string& file, const std::string& digest, std::int64_t size, double rate, bool blind) {
  engine::QtScheduler scheduler;
  auto link = std::make_shared<bench::ThrottledLink>(scheduler, rate, blind);
  WebSocketRelayClient client(scheduler, RelaySettings{}, std::make_unique<NoEnrollment>(),
                              std::make_unique<bench::ThrottledConnector>(link), [](const std::string&) {});
  Outcome outcome;
  std::optional<Clock::time_point> wasSent;
  const auto subscription = client.events().listen([&](const RelayEvent& event) {
    if (std::holds_alternative<relay_event::RelayDisconnected>(event)) ++outcome.losses;
    const auto* notice = std::get_if<relay_event::FileNotice>(&event);
    if (notice && notice->text.ends_with(" was sent.")) wasSent = Clock::now();
  });
  const protocol::Json response{
      {"support_id", "123456789"},
      {"session_id", kSessionId},
      {"ticket", "bench-ticket"},
      {"relay_url", "wss://localhost:1/relay"},
      {"expires_at", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).toStdString()},
      {"video_ack", true}};
  awaitTask(client.connect(Enrollment::fromJson(response)));
  link->deliver(envelope("technician.connected", 0, protocol::Json::object()));
  waitUntil([] { return false; }, std::chrono::milliseconds(500));

  const std::int64_t idle = statusBytes("VmRSS:");
  resetPeakRss();
  awaitTask(client.offerFile("upload.bin", file, digest, size));
  const auto offer = protocol::Json::parse(link->sentTexts.back());
  const auto start = Clock::now();
  link->deliver(envelope("file.accept", 1, protocol::Json{{"id", offer["payload"]["id"]}}));
  const auto limit = std::chrono::seconds(static_cast<int>(static_cast<double>(size) / rate) * 2 + 60);
  // Done when the connection was lost, or when "was sent." came and the last
  // byte has really left (a socket hiding its queue says "sent" much earlier).
  waitUntil([&] { return outcome.losses > 0 || (wasSent && Clock::now() >= link->lastByteLeaves()); }, limit);

  outcome.sent = wasSent.has_value();
  const auto end = outcome.losses > 0 ? Clock::now() : link->lastByteLeaves();
  outcome.seconds = std::chrono::duration<double>(end - start).count();
  outcome.carried = link->bytesCarried();
  if (wasSent) outcome.wasSentAfter = std::chrono::duration<double>(*wasSent - link->lastByteLeaves()).count();
  outcome.memoryGrowth = statusBytes("VmHWM:") - idle;
  outcome.queuedHighWater = link->queuedHighWater();
  outcome.pongs = link->pongs();
  awaitTask(client.disconnect());
  return outcome;
}

std::vector<double> parseRates(const QString& text) {
  std::vector<double> rates;
  for (const QString& part : text.split(',')) rates.push_back(part.toDouble() * kMiB);
  return rates;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  const auto option = [&](const char* name, const char* fallback) {
    const auto at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString(fallback);
  };
  const std::int64_t size = option("--size-mib", "200").toLongLong() << 20;
  const std::vector<double> rates = parseRates(option("--rates-mib", "1,10"));
  const bool blind = arguments.contains("--blind");

  QTemporaryDir directory;
  const std::string file = directory.filePath("upload.bin").toStdString();
  const std::string digest = writeFile(file, size);
  std::printf("upload of %.0f MiB through a throttled uplink (the relay client's sending loop, real clock)\n",
              static_cast<double>(size) / kMiB);
  std::printf("%10s %12s %10s %8s %14s %12s %7s %7s %12s\n", "link", "throughput", "ratio", "goal", "memory growth",
              "queued max", "pongs", "losses", "sent after");
  for (const bool hidden : blind ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
    if (hidden) std::printf("the same with a socket that hides its queue (no back-pressure):\n");
    for (const double rate : rates) {
      const Outcome o = upload(file, digest, size, rate, hidden);
      const double throughput = static_cast<double>(o.carried) / o.seconds;
      std::printf("%6.1f MiB/s %7.2f MiB/s %9.1f %% %8s %10.1f MiB %8.2f MiB %7d %7d %10.3f s%s\n", rate / kMiB,
                  throughput / kMiB, 100.0 * throughput / rate, ">= 90 %", static_cast<double>(o.memoryGrowth) / kMiB,
                  static_cast<double>(o.queuedHighWater) / kMiB, o.pongs, o.losses, o.wasSentAfter,
                  o.sent ? "" : "  (never reported as sent)");
    }
  }
  return 0;
}
