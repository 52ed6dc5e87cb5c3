#include "os/wayland/wlroots/data_control_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tolmira::os {
namespace {

using Clock = std::chrono::steady_clock;

// How long the caller's thread waits for the compositor and for the program
// holding the text, together.
constexpr auto kAnswerLimit = std::chrono::milliseconds(250);
// More than the largest text the technician may receive, so that a longer
// one is still seen to be too long.
constexpr std::size_t kLongestText = 1 << 20;
// Programs served at once; a program that asks and never reads holds one.
constexpr std::size_t kMostServed = 8;

// Text types, most wanted first. "STRING" is Latin-1; the others are read
// as UTF-8.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};
constexpr const char* kLatin1 = "STRING";

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return int(std::clamp<long long>(left, 0, 60'000));
}

// Whatever arrives becomes valid UTF-8: malformed sequences turn into U+FFFD,
// so no stray byte reaches the technician's JSON.
std::string asUtf8(const std::string& bytes, bool latin1) {
  const QString text = latin1 ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))
                              : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  return text.toStdString();
}

// write() on a pipe whose reader has gone, without the signal that would end
// the process.
ssize_t writeQuietly(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

struct Offer {
  zwlr_data_control_offer_v1* offer = nullptr;
  std::vector<std::string> types;
  ~Offer() { zwlr_data_control_offer_v1_destroy(offer); }
};

// One program being sent our text, a piece each time its pipe has room.
struct Sending {
  int fd = -1;
  std::shared_ptr<const std::string> text;
  std::size_t sent = 0;
  std::unique_ptr<QSocketNotifier> room;
  ~Sending() {
    // Possibly inside the notifier's own signal: it goes later.
    if (room) {
      room->setEnabled(false);
      QObject::disconnect(room.get(), nullptr, nullptr, nullptr);
      room.release()->deleteLater();
    }
    if (fd >= 0) ::close(fd);
  }
};

class DataControlClipboard;
// The compositor's events go to the handlers of the object they belong to.
extern const wl_registry_listener kRegistryListener;
extern const wl_callback_listener kSyncListener;
extern const zwlr_data_control_offer_v1_listener kOfferListener;
extern const zwlr_data_control_device_v1_listener kDeviceListener;
extern const zwlr_data_control_source_v1_listener kSourceListener;

class DataControlClipboard final : public TextClipboard {
 public:
  static std::unique_ptr<DataControlClipboard> open() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    std::unique_ptr<DataControlClipboard> clipboard(new DataControlClipboard(display));
    if (!clipboard->start()) return nullptr;
    return clipboard;
  }

  ~DataControlClipboard() override {
    events_.reset();
    sending_.clear();
    if (source_) zwlr_data_control_source_v1_destroy(source_);
    offers_.clear();
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  ClipboardText read() override {
    const Clock::time_point deadline = Clock::now() + kAnswerLimit;
    // The newest selection: every event the compositor sent before now.
    if (!roundtrip(deadline) || !device_) return {};
    // Our own text is served by this thread, which is busy right here.
    if (source_) return {true, asUtf8(*sourceText_, false)};
    if (!selection_) return {true, std::nullopt};
    const auto type = std::find_first_of(
        std::begin(kTextTypes), std::end(kTextTypes), selection_->types.begin(), selection_->types.end(),
        [](const char* wanted, const std::string& offered) { return offered == wanted; });
    if (type == std::end(kTextTypes)) return {true, std::nullopt};

    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    zwlr_data_control_offer_v1_receive(selection_->offer, *type, fds[1]);
    ::close(fds[1]);
    wl_display_flush(display_);
    std::string bytes;
    const bool complete = readAll(fds[0], bytes, deadline);
    ::close(fds[0]);
    if (!complete) return {};
    return {true, asUtf8(bytes, std::strcmp(*type, kLatin1) == 0)};
  }

  bool write(const std::string& text) override {
    if (!device_ || broken()) return false;
    if (source_) zwlr_data_control_source_v1_destroy(source_);
    sourceText_ = std::make_shared<const std::string>(text);
    source_ = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(source_, &kSourceListener, this);
    for (const char* type : kTextTypes) zwlr_data_control_source_v1_offer(source_, type);
    zwlr_data_control_device_v1_set_selection(device_, source_);
    // The compositor has taken it (or refused) once this answers.
    return roundtrip(Clock::now() + kAnswerLimit) && source_ != nullptr;
  }

  // Everything below is the compositor's events and their plumbing.
  explicit DataControlClipboard(wl_display* display) : display_(display) {}

  bool start() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (!roundtrip(Clock::now() + kAnswerLimit) || !seat_ || !manager_) return false;
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &kDeviceListener, this);
    // The first selection comes with the device.
    if (!roundtrip(Clock::now() + kAnswerLimit)) return false;
    events_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(events_.get(), &QSocketNotifier::activated, [this] { dispatch(Clock::now()); });
    return true;
  }

  bool broken() const { return wl_display_get_error(display_) != 0; }

  // Reads and handles what the compositor sent, waiting until `deadline` for
  // something to arrive; false when nothing came or the connection broke.
  bool dispatch(Clock::time_point deadline) {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return false;
    }
    pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&ready, 1, millisecondsLeft(deadline)) <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    if (wl_display_read_events(display_) < 0) return false;
    const bool handled = wl_display_dispatch_pending(display_) >= 0;
    if (broken() && events_) events_->setEnabled(false);
    return handled;
  }

  // The compositor's answer to everything sent so far, by `deadline`.
  bool roundtrip(Clock::time_point deadline) {
    if (broken()) return false;
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    while (!done) {
      if (!dispatch(deadline) && (broken() || Clock::now() >= deadline)) break;
    }
    if (!done) wl_callback_destroy(callback);
    return done && !broken();
  }

  // Until the writer closes its end; false at the deadline. Past the longest
  // text the rest is left unread.
  static bool readAll(int fd, std::string& bytes, Clock::time_point deadline) {
    char chunk[16384];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got > 0) {
        bytes.append(chunk, std::min(std::size_t(got), kLongestText + 1 - bytes.size()));
        if (bytes.size() > kLongestText) return true;
        continue;
      }
      if (got == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, millisecondsLeft(deadline)) <= 0) return false;
    }
  }

  void send(const char* type, int fd) {
    if (!sourceText_ || sending_.size() >= kMostServed) {
      ::close(fd);
      return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto& sending = sending_.emplace_back();
    sending.fd = fd;
    sending.text =
        std::strcmp(type, kLatin1) == 0
            ? std::make_shared<const std::string>(QString::fromStdString(*sourceText_).toLatin1().toStdString())
            : sourceText_;
    sending.room = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    Sending* key = &sending;
    QObject::connect(sending.room.get(), &QSocketNotifier::activated, [this, key] { sendMore(key); });
    sendMore(key);
  }

  // As much as the pipe takes now; the rest when it has room again.
  void sendMore(Sending* key) {
    const auto it = std::find_if(sending_.begin(), sending_.end(), [key](const Sending& s) { return &s == key; });
    if (it == sending_.end()) return;
    while (it->sent < it->text->size()) {
      const ssize_t written = writeQuietly(it->fd, it->text->data() + it->sent, it->text->size() - it->sent);
      if (written > 0) {
        it->sent += std::size_t(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && errno == EAGAIN) {
        return;
      } else {
        break;  // the reader went away
      }
    }
    sending_.erase(it);
  }

  void cancelled(zwlr_data_control_source_v1* source) {
    if (source != source_) return;
    zwlr_data_control_source_v1_destroy(source_);
    source_ = nullptr;
  }

  void offered(zwlr_data_control_offer_v1* offer) {
    auto added = std::make_unique<Offer>();
    added->offer = offer;
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, added.get());
    offers_.push_back(std::move(added));
  }

  // Every other offer is over: the compositor announces one at a time.
  void selected(zwlr_data_control_offer_v1* offer) {
    selection_ = nullptr;
    std::erase_if(offers_, [offer](const auto& o) { return o->offer != offer; });
    if (!offers_.empty()) selection_ = offers_.front().get();
  }

  void finished() {
    selected(nullptr);
    zwlr_data_control_device_v1_destroy(device_);
    device_ = nullptr;
  }

  void global(std::uint32_t name, const char* interface) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
      seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !manager_) {
      // Version 1: the clipboard only, not the primary selection.
      manager_ = static_cast<zwlr_data_control_manager_v1*>(
          wl_registry_bind(registry_, name, &zwlr_data_control_manager_v1_interface, 1));
    }
  }

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  std::vector<std::unique_ptr<Offer>> offers_;
  Offer* selection_ = nullptr;
  zwlr_data_control_source_v1* source_ = nullptr;
  std::shared_ptr<const std::string> sourceText_;
  std::list<Sending> sending_;
  std::unique_ptr<QSocketNotifier> events_;
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
      static_cast<DataControlClipboard*>(data)->global(name, interface);
    },
    [](void*, wl_registry*, std::uint32_t) {}};
const wl_callback_listener kSyncListener = {[](void* data, wl_callback* callback, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}};
const zwlr_data_control_offer_v1_listener kOfferListener = {
    [](void* data, zwlr_data_control_offer_v1*, const char* type) {
      static_cast<Offer*>(data)->types.emplace_back(type);
    }};
const zwlr_data_control_device_v1_listener kDeviceListener = {
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<DataControlClipboard*>(data)->offered(offer);
    },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<DataControlClipboard*>(data)->selected(offer);
    },
    [](void* data, zwlr_data_control_device_v1*) { static_cast<DataControlClipboard*>(data)->finished(); },
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}};
const zwlr_data_control_source_v1_listener kSourceListener = {
    [](void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
      static_cast<DataControlClipboard*>(data)->send(type, fd);
    },
    [](void* data, zwlr_data_control_source_v1* source) {
      static_cast<DataControlClipboard*>(data)->cancelled(source);
    }};

}  // namespace

std::unique_ptr<TextClipboard> makeDataControlClipboard() { return DataControlClipboard::open(); }

}  // namespace tolmira::os
