#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "os/window_lifecycle.h"

namespace tolmira::os {
namespace {

class QtWindowLifecycle final : public QObject, public QAbstractNativeEventFilter, public WindowLifecycle {
 public:
  explicit QtWindowLifecycle(QWidget* window) : window_(window) {
    window_->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { changed(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
    if (window_->windowHandle()) watchNativeWindow();
  }
  ~QtWindowLifecycle() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
  }

  bool applicationActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
  bool applicationHidden() const override {
    const auto state = QGuiApplication::applicationState();
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
  }
  bool windowVisible() const override { return window_ && window_->isVisible(); }
  bool windowMinimised() const override { return window_ && window_->isMinimized(); }
  bool windowOcclusionVisible() const override {
    if (!window_ || !window_->windowHandle() || !window_->windowHandle()->isExposed()) return false;
    return !fullyCovered_;
  }
  void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_) {
      switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
          watchNativeWindow();
          changed();
          break;
        case QEvent::Hide:
          fullyCovered_ = false;
          changed();
          break;
        case QEvent::WindowStateChange:
        case QEvent::ActivationChange:
          changed();
          break;
        default:
          break;
      }
    } else if (watched == nativeWindow_ && event->type() == QEvent::Expose) {
      changed();
    }
    return false;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || !window_ || !window_->windowHandle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
    if (visibility->window != static_cast<xcb_window_t>(window_->windowHandle()->winId())) return false;
    fullyCovered_ = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
    changed();
    return false;
  }

 private:
  void changed() {
    if (handler_) handler_();
  }

  // Follows the native window's exposure, and on X11 asks the server to
  // report when the window becomes fully covered. The event mask is ours to
  // add to, never to replace: Qt selects its own events on the same window.
  void watchNativeWindow() {
    QWindow* native = window_->windowHandle();
    if (!native) return;
    if (native != nativeWindow_) {
      if (nativeWindow_) nativeWindow_->removeEventFilter(this);
      nativeWindow_ = native;
      nativeWindow_->installEventFilter(this);
    }
    // Only the xcb platform: others (offscreen) may offer an X11 interface too.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !native->handle()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(native->winId());
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes) return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
  }

  QPointer<QWidget> window_;
  QPointer<QWindow> nativeWindow_;
  std::function<void()> handler_;
  bool fullyCovered_ = false;
};

}  // namespace

std::unique_ptr<WindowLifecycle> makeQtWindowLifecycle(QWidget* window) {
  return std::make_unique<QtWindowLifecycle>(window);
}

}  // namespace tolmira::os
