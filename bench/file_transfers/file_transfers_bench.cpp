// Measures file transfers end to end and prints the figures:
//  (a) sha256HexOfFile against `openssl dgst -sha256` on the same file
//      (goal: at least 90 % of openssl's throughput);
//  (b) the real sending loop with its real 2 ms pause on the Qt event loop,
//      against the ceiling of one 65536-byte chunk per 2 ms (goal: 90 %);
//  (c) growth of the resident set while sending and while receiving the
//      file (goal: under 50 MB each way);
//  (d) the longest stall of the event loop while a received file is
//      finished: flushed, verified and moved into place (goal: under 50 ms).
// Usage: file_transfers_bench [--size-mib N] [--dir DIRECTORY] [--repeat R]

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/services/file_transfers/file_transfers.h"
#include "app/services/sha256.h"
#include "bench_support.h"
#include "engine/async/delay.h"
#include "engine/qt_scheduler.h"
#include "engine/testing/run_task.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolmira::bench::DiscardingRelayLink;

constexpr double kMegabyte = 1e6;
constexpr std::int64_t kChunkBytes = 65536;
constexpr double kPauseSeconds = 0.002;

struct Options {
  std::int64_t sizeBytes = std::int64_t{1024} << 20;
  std::string directory;  // empty: the system's temporary directory
  int repeat = 3;
};

Options parseOptions(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
    const QString& name = arguments[i];
    const QString& value = arguments[i + 1];
    if (name == "--size-mib") {
      options.sizeBytes = value.toLongLong() << 20;
    } else if (name == "--dir") {
      options.directory = value.toStdString();
    } else if (name == "--repeat") {
      options.repeat = std::max(1, value.toInt());
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(name));
      std::exit(2);
    }
  }
  if (options.sizeBytes < 1 || options.sizeBytes > (std::int64_t{1024} << 20)) {
    std::fprintf(stderr, "--size-mib must be 1 to 1024\n");
    std::exit(2);
  }
  return options;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double megabytesPerSecond(std::int64_t bytes, double seconds) { return double(bytes) / kMegabyte / seconds; }

double megabytes(std::int64_t bytes) { return double(bytes) / kMegabyte; }

void measureHashing(const std::string& source, const std::string& digest, std::int64_t size, int repeat) {
  if (tolmira::sha256HexOfFile(source) != digest) throw std::runtime_error("sha256HexOfFile gave a wrong digest");
  double ours = 1e30;
  double openssl = 1e30;
  for (int i = 0; i < repeat; ++i) {
    auto start = Clock::now();
    tolmira::sha256HexOfFile(source);
    ours = std::min(ours, secondsSince(start));

    QProcess process;
    start = Clock::now();
    process.start("openssl", {"dgst", "-sha256", QString::fromStdString(source)});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) throw std::runtime_error("openssl dgst failed");
    openssl = std::min(openssl, secondsSince(start));
    if (!process.readAllStandardOutput().contains(QByteArray::fromStdString(digest))) {
      throw std::runtime_error("openssl disagrees about the digest");
    }
  }
  std::printf("(a) hashing, file in the page cache, best of %d:\n", repeat);
  std::printf("    sha256HexOfFile   %8.1f MB/s (%.3f s)\n", megabytesPerSecond(size, ours), ours);
  std::printf("    openssl dgst      %8.1f MB/s (%.3f s)\n", megabytesPerSecond(size, openssl), openssl);
  std::printf("    ratio             %8.1f %%   (goal >= 90 %%)\n", 100.0 * openssl / ours);
}

// The event loop's own precision: a chain of bare 2 ms pauses, no work.
engine::Task<void> pauseRepeatedly(engine::Scheduler& scheduler, int count, QEventLoop& loop) {
  for (int i = 0; i < count; ++i) co_await engine::delay(scheduler, engine::Micros(2000));
  loop.quit();
}

double secondsPerBarePause(engine::Scheduler& scheduler) {
  constexpr int kPauses = 2000;
  QEventLoop loop;
  const auto start = Clock::now();
  auto pauses = pauseRepeatedly(scheduler, kPauses, loop);
  loop.exec();
  return secondsSince(start) / kPauses;
}

void measureOutgoing(const std::string& source, const std::string& digest, std::int64_t size) {
  engine::QtScheduler scheduler;
  DiscardingRelayLink link(scheduler);
  tolmira::FileTransfers transfers(link);
  QEventLoop loop;
  std::string outcome;
  link.onFileEvent = [&](const std::string& text) {
    if (text.ends_with(" sent.")) {
      outcome = text;
      loop.quit();
    }
  };
  engine::testing::TaskProbe<void> offer(transfers.offerFile("source.bin", source, digest, size));
  offer.get();

  const std::int64_t baseline = tolmira::bench::currentRssBytes();
  tolmira::bench::resetPeakRss();
  const auto start = Clock::now();
  transfers.handleAccept(tolmira::protocol::Json{{"id", link.lastOfferId}});
  loop.exec();
  const double seconds = secondsSince(start);
  const std::int64_t growth = tolmira::bench::peakRssBytes() - baseline;

  const double ceilingSeconds = double(link.chunksSent) * kPauseSeconds;
  const double barePause = secondsPerBarePause(scheduler);
  std::printf("(b) sending \"%s\" in %lld chunks:\n", outcome.c_str(), static_cast<long long>(link.chunksSent));
  std::printf("    sending loop      %8.1f MB/s (%.3f s)\n", megabytesPerSecond(size, seconds), seconds);
  std::printf("    ceiling           %8.1f MB/s (%.3f s: %lld bytes per %.0f ms)\n",
              megabytesPerSecond(size, ceilingSeconds), ceilingSeconds, static_cast<long long>(kChunkBytes),
              kPauseSeconds * 1000);
  std::printf("    ratio             %8.1f %%   (goal >= 90 %%)\n", 100.0 * ceilingSeconds / seconds);
  std::printf("    a bare 2 ms pause on this event loop takes %.3f ms, so no loop that pauses 2 ms can pass %.1f %%\n",
              barePause * 1000, 100.0 * kPauseSeconds / barePause);
  std::printf("(c) peak RSS growth while sending:   %6.1f MB (goal < 50 MB)\n", megabytes(growth));
}

// The longest time the event loop went without a turn, seen by a timer that
// asks to run every millisecond.
class StallWatch {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
      last_ = now;
    });
    last_ = Clock::now();
    timer_.start(1);
  }
  double longestSeconds() const { return longest_; }

 private:
  QTimer timer_;
  Clock::time_point last_;
  double longest_ = 0;
};

void measureIncoming(const std::string& source, const std::string& digest, std::int64_t size,
                     const std::string& destination) {
  engine::QtScheduler scheduler;
  DiscardingRelayLink link(scheduler);
  tolmira::FileTransfers transfers(link, tolmira::makeThreadFileWorker(scheduler));
  std::string outcome;
  link.onFileEvent = [&](const std::string& text) { outcome = text; };
  const std::string id(32, 'B');
  transfers.handleOffer(
      tolmira::protocol::Json{{"id", id}, {"name", "incoming.bin"}, {"size", size}, {"sha256", digest}});
  engine::testing::TaskProbe<void>(transfers.acceptFile(id, destination)).get();

  const std::int64_t baseline = tolmira::bench::currentRssBytes();
  tolmira::bench::resetPeakRss();
  std::ifstream in(source, std::ios::binary);
  std::vector<std::uint8_t> buffer(kChunkBytes);
  std::int64_t sequence = 0;
  double longestChunk = 0;
  const auto start = Clock::now();
  for (std::int64_t offset = 0; offset < size; offset += kChunkBytes) {
    const auto length = std::min(kChunkBytes, size - offset);
    in.read(reinterpret_cast<char*>(buffer.data()), length);
    const tolmira::protocol::IncomingFileChunk chunk{++sequence, id, static_cast<std::uint64_t>(offset),
                                                     std::span(buffer).first(static_cast<std::size_t>(length))};
    const auto chunkStart = Clock::now();
    engine::testing::TaskProbe<void>(transfers.handleChunk(chunk)).get();  // writing never waits on the loop
    longestChunk = std::max(longestChunk, secondsSince(chunkStart));
  }
  const double writeSeconds = secondsSince(start);

  // Completion on the real event loop, watched for stalls.
  QEventLoop loop;
  StallWatch stalls;
  const auto completeStart = Clock::now();
  engine::testing::TaskProbe<void> completing(
      transfers.handleComplete(tolmira::protocol::Json{{"id", id}, {"size", size}, {"sha256", digest}}));
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (completing.done()) loop.quit();
  });
  poll.start(1);
  loop.exec();
  completing.get();
  const double completeSeconds = secondsSince(completeStart);
  const std::int64_t growth = tolmira::bench::peakRssBytes() - baseline;

  std::printf("(c) receiving \"%s\":\n", outcome.c_str());
  std::printf("    chunk writes      %8.1f MB/s (%.3f s; longest chunk, writeback wait included: %.1f ms)\n",
              megabytesPerSecond(size, writeSeconds), writeSeconds, longestChunk * 1000);
  std::printf("    completion        %8.1f MB/s (%.3f s: flush and rename on the file worker, verify in slices)\n",
              megabytesPerSecond(size, completeSeconds), completeSeconds);
  std::printf("(d) longest event-loop stall during the completion: %.1f ms (goal < 50 ms)\n",
              stalls.longestSeconds() * 1000);
  std::printf("    peak RSS growth while receiving: %6.1f MB (goal < 50 MB)\n", megabytes(growth));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const Options options = parseOptions(application.arguments());
  QTemporaryDir directory(options.directory.empty()
                              ? QDir::tempPath() + "/tolmira-bench-XXXXXX"
                              : QString::fromStdString(options.directory) + "/tolmira-bench-XXXXXX");
  if (!directory.isValid()) {
    std::fprintf(stderr, "cannot create a working directory\n");
    return 1;
  }
  const std::string source = directory.filePath("source.bin").toStdString();
  try {
    std::printf("file of %.1f MB in %s\n", megabytes(options.sizeBytes), qPrintable(directory.path()));
    const std::string digest = tolmira::bench::writeTestFile(source, options.sizeBytes);
    measureHashing(source, digest, options.sizeBytes, options.repeat);
    measureOutgoing(source, digest, options.sizeBytes);
    measureIncoming(source, digest, options.sizeBytes, directory.filePath("incoming.bin").toStdString());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
