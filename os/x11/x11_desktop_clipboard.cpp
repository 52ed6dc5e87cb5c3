#include <QClipboard>
#include <QGuiApplication>
#include <cstring>
#include <string>

#include "os/desktop_clipboard.h"
#include "os/x11/x11_bounded_wait.h"
#include "os/x11/x11_connection.h"

namespace tolmira::os {
namespace {

// How long the main thread waits for the selection's owner to answer: a
// program that does not answer in time is taken to have nothing selected.
constexpr auto kAnswerLimit = std::chrono::milliseconds(100);
// More than the largest text the technician may receive, so that a longer
// selection is still seen to be too long.
constexpr std::uint32_t kLongestSelection = 1 << 20;

class X11DesktopClipboard final : public DesktopClipboard {
 public:
  ~X11DesktopClipboard() override = default;

  bool copySelection() override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // Our own selection is answered by this thread's event loop, which is
    // busy right here: read it directly.
    const std::optional<std::string> text = clipboard->ownsSelection()
                                                ? std::optional(clipboard->text(QClipboard::Selection).toStdString())
                                                : readPrimary();
    if (!text || text->empty()) return false;
    clipboard->setText(QString::fromStdString(*text), QClipboard::Clipboard);
    return true;
  }

  void offerClipboardAsSelection() override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The text was just written by this process; another owner's text would
    // take an unbounded wait to read, and is not the technician's.
    if (!clipboard || !clipboard->ownsClipboard() || !clipboard->supportsSelection()) return;
    clipboard->setText(clipboard->text(QClipboard::Clipboard), QClipboard::Selection);
  }

 private:
  // The PRIMARY selection as UTF-8, over a connection of our own.
  std::optional<std::string> readPrimary() {
    if (!connect()) return std::nullopt;
    xcb_connection_t* c = connection_->get();
    const x11::Clock::time_point deadline = x11::Clock::now() + kAnswerLimit;
    // Notifications of earlier requests that came too late.
    while (x11::Reply<xcb_generic_event_t> stale{xcb_poll_for_event(c)}) {
    }
    xcb_convert_selection(c, window_, XCB_ATOM_PRIMARY, utf8_, property_, XCB_CURRENT_TIME);
    xcb_flush(c);
    for (;;) {
      x11::Reply<xcb_generic_event_t> event = x11::awaitEvent(c, deadline);
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor != window_ || notify->selection != XCB_ATOM_PRIMARY) continue;
      if (notify->property == XCB_NONE) return std::nullopt;  // no owner, or no text
      break;
    }
    const unsigned int asked =
        xcb_get_property(c, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, kLongestSelection / 4).sequence;
    xcb_flush(c);
    x11::Awaited answer = x11::awaitReply(c, asked, deadline);
    if (!answer.answered) xcb_discard_reply(c, asked);
    const auto* property = static_cast<const xcb_get_property_reply_t*>(answer.reply.get());
    // Texts sent in pieces (INCR) are far above what the technician may get.
    if (!property || property->type == incr_ || property->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(property));
    return std::string(bytes, std::size_t(xcb_get_property_value_length(property)));
  }

  bool connect() {
    if (connection_ && !connection_->broken()) return true;
    connection_ = x11::Connection::open();
    if (!connection_) return false;
    xcb_connection_t* c = connection_->get();
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char* names[] = {"UTF8_STRING", "INCR", "TOLMIRA_SELECTION"};
    unsigned int asked[3];
    for (int i = 0; i < 3; ++i)
      asked[i] = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(names[i])), names[i]).sequence;
    xcb_flush(c);
    const x11::Clock::time_point deadline = x11::Clock::now() + kAnswerLimit;
    xcb_atom_t atoms[3] = {};
    for (int i = 0; i < 3; ++i) {
      x11::Awaited answer = x11::awaitReply(c, asked[i], deadline);
      if (!answer.answered) xcb_discard_reply(c, asked[i]);
      const auto* atom = static_cast<const xcb_intern_atom_reply_t*>(answer.reply.get());
      if (atom) atoms[i] = atom->atom;
    }
    if (!atoms[0] || !atoms[1] || !atoms[2]) {
      connection_.reset();
      return false;
    }
    utf8_ = atoms[0];
    incr_ = atoms[1];
    property_ = atoms[2];
    return true;
  }

  std::unique_ptr<x11::Connection> connection_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t utf8_ = XCB_NONE;
  xcb_atom_t incr_ = XCB_NONE;
  xcb_atom_t property_ = XCB_NONE;
};

}  // namespace

std::unique_ptr<DesktopClipboard> makeX11DesktopClipboard() { return std::make_unique<X11DesktopClipboard>(); }

}  // namespace tolmira::os
