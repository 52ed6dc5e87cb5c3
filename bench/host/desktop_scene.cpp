#include "desktop_scene.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

QImage paintDesktopScene(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient wallpaper(0, 0, width, height);
  wallpaper.setColorAt(0, QColor(32, 74, 135));
  wallpaper.setColorAt(1, QColor(110, 40, 90));
  p.fillRect(image.rect(), wallpaper);
  QFont font(QStringLiteral("DejaVu Sans"), 10);
  p.setFont(font);
  // Windows full of text, like a mail client, an editor and a browser.
  const QRect windows[] = {{60, 50, 900, 700}, {700, 200, 1000, 800}, {150, 650, 800, 500}};
  int seed = 7;
  for (const QRect& w : windows) {
    p.fillRect(w.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
    p.fillRect(w, QColor(250, 250, 248));
    p.fillRect(QRect(w.left(), w.top(), w.width(), 32), QColor(225, 225, 228));
    p.setPen(QColor(40, 40, 40));
    p.drawText(w.left() + 12, w.top() + 21, QStringLiteral("Quarterly report – Tolmira Support.odt"));
    for (int i = 0; i < 3; ++i) p.fillRect(w.right() - 30 - i * 26, w.top() + 9, 14, 14, QColor(180, 70 + i * 40, 60));
    for (int y = w.top() + 52; y < w.bottom() - 14; y += 17) {
      QString line;
      for (int word = 0; word < 14; ++word) {
        seed = seed * 1103515245 + 12345;
        const int length = 2 + (seed >> 16) % 9;
        for (int c = 0; c < length; ++c) line += QChar('a' + (seed >> (c % 16)) % 26);
        line += ' ';
      }
      p.drawText(w.left() + 16, y, line);
    }
  }
  // A dock of icons.
  for (int i = 0; i < 12; ++i) {
    QLinearGradient icon(0, height - 70, 0, height - 20);
    icon.setColorAt(0, QColor::fromHsv(i * 30, 160, 240));
    icon.setColorAt(1, QColor::fromHsv(i * 30, 220, 160));
    p.setBrush(icon);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(width / 2 - 390 + i * 66, height - 74, 54, 54, 12, 12);
  }
  return image;
}

namespace {

xcb_screen_t* firstScreen(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }

// Puts the image on the window in strips that fit one request.
void upload(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, const QImage& image, int depth) {
  const int rowsPerStrip = 64;
  for (int y = 0; y < image.height(); y += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, image.height() - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, std::uint16_t(image.width()), std::uint16_t(rows), 0,
                  std::int16_t(y), 0, std::uint8_t(depth), std::uint32_t(image.bytesPerLine() * rows),
                  image.constScanLine(y));
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

xcb_connection_t* showDesktopScene(int width, int height) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) throw std::runtime_error("no X server for the scene");
  xcb_screen_t* screen = firstScreen(c);
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, std::uint16_t(width), std::uint16_t(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  upload(c, window, gc, paintDesktopScene(width, height), screen->root_depth);
  return c;
}

void animateForever(int width, int height) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) std::exit(2);
  xcb_screen_t* screen = firstScreen(c);
  // Drawn on the root window over its children, like a window on top.
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t overChildren = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
  xcb_create_gc(c, gc, screen->root, XCB_GC_SUBWINDOW_MODE, &overChildren);
  QImage clock(240, 40, QImage::Format_RGB32);
  QFont font(QStringLiteral("DejaVu Sans Mono"), 16);
  for (unsigned tick = 0;; ++tick) {
    clock.fill(QColor(30, 30, 30));
    QPainter p(&clock);
    p.setFont(font);
    p.setPen(QColor(240, 240, 240));
    p.drawText(10, 28, QStringLiteral("%1 ms").arg(tick * 5));
    p.end();
    // A small window-like change moving over the text, as typing or a clock does.
    const int x = width - 300 - int(tick % 200), y = 12;
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, gc, 240, 40, std::int16_t(x), std::int16_t(y), 0,
                  screen->root_depth, std::uint32_t(clock.sizeInBytes()), clock.constBits());
    xcb_flush(c);
    (void)height;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace bench
