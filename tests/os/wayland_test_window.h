#pragma once
// What the Wayland desktop tests share: a stream output that keeps the newest
// picture, the colours of the test window (desktop_test_window) and its lines.

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/screen_capturer.h"

namespace wayland_test {

using namespace tolmira::os;

// Keeps the newest complete picture and counts the samples.
class RecordingOutput final : public StreamOutput {
 public:
  void streamDidOutputSample(const CaptureSample& sample) override {
    std::lock_guard lock(mutex_);
    if (sample.status == FrameStatus::idle) {
      ++idle_;
      return;
    }
    ++complete_;
    const Picture& p = *sample.image;
    width_ = p.width;
    height_ = p.height;
    pixels_.clear();
    for (int row = 0; row < p.height; ++row) {
      pixels_.insert(pixels_.end(), p.data + std::ptrdiff_t(row) * p.stride,
                     p.data + std::ptrdiff_t(row) * p.stride + p.width * 4);
    }
    changed_.notify_all();
  }
  void streamDidStop(const Error& error) override {
    std::lock_guard lock(mutex_);
    stopped_ = error.description;
    changed_.notify_all();
  }

  // Waits up to 20 seconds for a picture `accept` likes.
  bool waitForPicture(const std::function<bool(int w, int h, const std::vector<std::uint8_t>&)>& accept) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return !pixels_.empty() && accept(width_, height_, pixels_); });
  }
  // Waits up to 10 seconds for the stream to stop by itself.
  std::string waitForStop() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !stopped_.empty(); });
    return stopped_;
  }
  std::string stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  int idleCount() {
    std::lock_guard lock(mutex_);
    return idle_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0, complete_ = 0, idle_ = 0;
  std::string stopped_;
};

// B, G, R of a pixel at a fraction of the picture.
inline std::array<int, 3> colourAt(int w, int h, const std::vector<std::uint8_t>& pixels, double fx, double fy) {
  const std::size_t at = (std::size_t(fy * (h - 1)) * std::size_t(w) + std::size_t(fx * (w - 1))) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

inline bool near(const std::array<int, 3>& bgr, int b, int g, int r) {
  return std::abs(bgr[0] - b) < 24 && std::abs(bgr[1] - g) < 24 && std::abs(bgr[2] - r) < 24;
}

// The four blocks across the top half, red, green, blue, yellow.
inline bool showsBlocks(int w, int h, const std::vector<std::uint8_t>& p) {
  return near(colourAt(w, h, p, 0.125, 0.25), 0, 0, 255) && near(colourAt(w, h, p, 0.375, 0.25), 0, 255, 0) &&
         near(colourAt(w, h, p, 0.625, 0.25), 255, 0, 0) && near(colourAt(w, h, p, 0.875, 0.25), 0, 255, 255);
}

// Reads the window's lines until one satisfies `done`.
inline bool waitForLine(QProcess& process, const std::function<bool(const QByteArray&)>& done,
                        QByteArray* last = nullptr) {
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    while (process.canReadLine()) {
      const QByteArray line = process.readLine().trimmed();
      if (last) *last = line;
      if (done(line)) return true;
    }
    process.waitForReadyRead(100);
  }
  return false;
}

inline bool lineIs(QProcess& process, const char* expected, QByteArray* last) {
  return waitForLine(
      process, [expected](const QByteArray& line) { return line == expected; }, last);
}

// This headless desktop has no keyboard or mouse of its own: the seat offers
// them to the window only once the session's virtual devices first act, and
// whatever comes before the window has bound them again goes nowhere. A real
// desktop always has them; here a test first sends again and again (`send`,
// up to 50 times, 200 ms apart) until a line `arrived` says it came through.
inline bool untilLineComes(QProcess& window, const std::function<void()>& send,
                           const std::function<bool(const QByteArray&)>& arrived) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    send();
    QDeadlineTimer deadline(200);
    while (!deadline.hasExpired()) {
      while (window.canReadLine()) {
        if (arrived(window.readLine().trimmed())) return true;
      }
      window.waitForReadyRead(20);
    }
  }
  return false;
}

// Starts the test window (`program`) as a native Wayland client, full screen
// with the focus; returns why it is not there, or nothing when it shows.
inline std::string startTestWindow(std::unique_ptr<QProcess>& window, const char* program, const char* runHint) {
  if (!std::getenv("WAYLAND_DISPLAY")) return std::string("no Wayland display: run under ") + runHint;
  // Qt holds back D-Bus signals until the main thread's event loop has run
  // once, as the program's own loop does at start.
  QDBusConnection::sessionBus();
  QCoreApplication::processEvents();
  window = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  window->setProcessEnvironment(environment);
  window->setProgram(QString::fromUtf8(program));
  window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  window->start();
  if (!window->waitForStarted(10000)) return "the test window did not start";
  if (!lineIs(*window, "ready", nullptr)) return "the test window never showed with the focus";
  return {};
}

inline void stopTestWindow(std::unique_ptr<QProcess>& window) {
  if (window) {
    window->kill();
    window->waitForFinished(5000);
  }
  window.reset();
}

}  // namespace wayland_test
