#include "scene_programs.h"

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <QBackingStore>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "desktop_scene.h"

namespace bench {
namespace {

long long sceneClockNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

void sayFlip(bool white) {
  std::printf("flip %lld %d\n", sceneClockNanos(), white ? 1 : 0);
  std::fflush(stdout);
}

QImage clockImage(unsigned tick) {
  QImage clock(240, 40, QImage::Format_RGB32);
  clock.fill(QColor(30, 30, 30));
  QPainter p(&clock);
  p.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16));
  p.setPen(QColor(240, 240, 240));
  p.drawText(10, 28, QStringLiteral("%1 ms").arg(tick * 5));
  return clock;
}

// A full-screen window that paints only what changed, as a desktop does.
class SceneWindow final : public QWindow {
 public:
  explicit SceneWindow(std::string mode) : mode_(std::move(mode)), store_(this) {}

  void changeClock() {
    if (scene_.isNull()) return;
    const QImage clock = clockImage(tick_);
    // Moving over the scene and leaving its trail, as on the X11 side.
    const QRect area(width() - 300 - int(tick_ % 200), 12, 240, 40);
    ++tick_;
    paint(area, [&](QPainter& p) { p.drawImage(area.topLeft(), clock); });
  }

  void flip() {
    if (scene_.isNull()) return;
    white_ = !white_;
    const QRect area(width() / 2 - kFlipBlock / 2, height() / 2 - kFlipBlock / 2, kFlipBlock, kFlipBlock);
    paint(area, [&](QPainter& p) { p.fillRect(area, white_ ? Qt::white : Qt::black); });
    sayFlip(white_);
  }

 protected:
  void exposeEvent(QExposeEvent*) override {
    if (!isExposed() || width() < 100) return;
    if (scene_.size() != size()) scene_ = paintDesktopScene(width(), height());
    paint(QRect(QPoint(0, 0), size()), [&](QPainter& p) { p.drawImage(0, 0, scene_); });
    if (!readySaid_ && visibility() == QWindow::FullScreen) {
      readySaid_ = true;
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }

 private:
  template <typename Draw>
  void paint(const QRect& area, Draw draw) {
    store_.resize(size());
    store_.beginPaint(area);
    {
      QPainter p(store_.paintDevice());
      draw(p);
    }
    store_.endPaint();
    store_.flush(area);
  }

  std::string mode_;
  QBackingStore store_;
  QImage scene_;
  unsigned tick_ = 0;
  bool white_ = false;
  bool readySaid_ = false;
};

}  // namespace

void runWaylandScene(int argc, char** argv, const std::string& mode) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  qputenv("QT_QPA_PLATFORM", "wayland");
  QGuiApplication application(argc, argv);
  SceneWindow window(mode);
  window.setSurfaceType(QSurface::RasterSurface);
  window.showFullScreen();
  QTimer timer;
  if (mode == "animate") {
    QObject::connect(&timer, &QTimer::timeout, [&] { window.changeClock(); });
    timer.start(5);
  } else if (mode == "flip") {
    QObject::connect(&timer, &QTimer::timeout, [&] { window.flip(); });
    timer.start(kFlipPeriodMillis);
  }
  std::exit(QGuiApplication::exec());
}

void runX11Flip(int width, int height) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) std::exit(2);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t overChildren = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
  xcb_create_gc(c, gc, screen->root, XCB_GC_SUBWINDOW_MODE, &overChildren);
  QImage block(kFlipBlock, kFlipBlock, QImage::Format_RGB32);
  for (bool white = true;; white = !white) {
    block.fill(white ? Qt::white : Qt::black);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, gc, kFlipBlock, kFlipBlock,
                  std::int16_t(width / 2 - kFlipBlock / 2), std::int16_t(height / 2 - kFlipBlock / 2), 0,
                  screen->root_depth, std::uint32_t(block.sizeInBytes()), block.constBits());
    // The change is on the screen once the server answers a later request.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    sayFlip(white);
    std::this_thread::sleep_for(std::chrono::milliseconds(kFlipPeriodMillis));
  }
}

}  // namespace bench
