#include "app/platform/picture_stream.h"

#include <memory>

namespace tolmira {
namespace {

// The channel side of one picture stream, kept by the stream's listen and
// cancel hooks. It reaches the picture stream only weakly, so the two do not
// keep each other alive.
struct ChannelLink {
  explicit ChannelLink(engine::Stream<engine::Value> channelEvents) : events(std::move(channelEvents)) {}
  engine::Stream<engine::Value> events;
  engine::Subscription subscription;
  engine::WeakStreamController<engine::Bytes> pictures;
};

// Broadcast listeners get each event by const reference to the copy the stream
// holds for that one delivery. This listener is the only one of a stream nobody
// else can reach, so that copy is its own to take, and a picture of several
// megabytes crosses without being copied.
engine::Bytes takeBytes(const engine::Value& event) { return const_cast<engine::Value&>(event).takeBytes(); }

}  // namespace

engine::Stream<engine::Bytes> picturesOf(engine::Stream<engine::Value> events, engine::Scheduler& scheduler) {
  auto link = std::make_shared<ChannelLink>(std::move(events));
  auto onListen = [link] {
    auto pictures = link->pictures;
    auto onEvent = [pictures](const engine::Value& event) {
      if (!event.isBytes()) return;  // not a picture
      if (auto controller = pictures.lock()) controller->add(takeBytes(event));
    };
    auto onError = [pictures](std::exception_ptr error) {
      if (auto controller = pictures.lock()) controller->addError(std::move(error));
    };
    link->subscription = link->events.listen(std::move(onEvent), std::move(onError));
  };
  auto onCancel = [link] { link->subscription.cancel(); };
  engine::StreamController<engine::Bytes> controller(scheduler, std::move(onListen), std::move(onCancel));
  link->pictures = controller.weak();
  return controller.stream();
}

}  // namespace tolmira
