#include "os/x11/x11_event_reader.h"

#include <pthread.h>
#include <sys/socket.h>
#include <xcb/damage.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tolmira::os::x11 {
namespace {

// Beyond this many separate areas a batch keeps their bounding box instead:
// a busy screen must not grow the batch without limit.
constexpr std::size_t kMaxAreas = 32;

xcb_rectangle_t boundingBox(const std::vector<xcb_rectangle_t>& areas) {
  int left = areas.front().x, top = areas.front().y;
  int right = left + areas.front().width, bottom = top + areas.front().height;
  for (const xcb_rectangle_t& a : areas) {
    left = std::min<int>(left, a.x);
    top = std::min<int>(top, a.y);
    right = std::max<int>(right, a.x + a.width);
    bottom = std::max<int>(bottom, a.y + a.height);
  }
  return {std::int16_t(left), std::int16_t(top), std::uint16_t(std::min(right - left, 0xFFFF)),
          std::uint16_t(std::min(bottom - top, 0xFFFF))};
}

}  // namespace

EventReader::EventReader(const Connection& connection, EventCodes codes, std::function<void()> onNews)
    : connection_(connection), codes_(codes), onNews_(std::move(onNews)) {
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "x11-events");
}

EventReader::~EventReader() { stop(); }

EventBatch EventReader::take() {
  std::lock_guard lock(mutex_);
  EventBatch taken = std::move(batch_);
  const bool ended = taken.ended;
  batch_ = EventBatch{};
  batch_.ended = ended;  // an ending is news once, and stays true
  batchOpen_ = false;
  return taken;
}

void EventReader::stop() {
  if (!thread_.joinable()) return;
  // The thread waits in xcb for the socket; shutting the socket down makes
  // xcb see the end of the connection and return. The descriptor itself
  // stays open until the connection is closed.
  shutdown(xcb_get_file_descriptor(connection_.get()), SHUT_RDWR);
  thread_.join();
}

void EventReader::run() {
  for (;;) {
    xcb_generic_event_t* event = xcb_wait_for_event(connection_.get());
    bool news;
    if (!event) {
      std::lock_guard lock(mutex_);
      batch_.ended = true;
      news = !std::exchange(batchOpen_, true);
    } else {
      news = add(*event);
      std::free(event);
    }
    if (news) onNews_();
    if (!event) return;
  }
}

bool EventReader::add(const xcb_generic_event_t& event) {
  const std::uint8_t type = event.response_type & 0x7F;
  std::lock_guard lock(mutex_);
  if (codes_.damageNotify && type == codes_.damageNotify) {
    batch_.damaged.push_back(reinterpret_cast<const xcb_damage_notify_event_t&>(event).area);
    if (batch_.damaged.size() > kMaxAreas) batch_.damaged = {boundingBox(batch_.damaged)};
  } else if (codes_.randrFirst && (type == codes_.randrFirst + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                   type == codes_.randrFirst + XCB_RANDR_NOTIFY)) {
    batch_.layout = true;
  } else {
    return false;  // nothing the stream acts on
  }
  return !std::exchange(batchOpen_, true);
}

}  // namespace tolmira::os::x11
