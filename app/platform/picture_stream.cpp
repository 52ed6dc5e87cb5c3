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

}  // namespace

engine::Stream<engine::Bytes> picturesOf(engine::Stream<engine::Value> events, engine::Scheduler& scheduler) {
  auto link = std::make_shared<ChannelLink>(std::move(events));
  auto onListen = [link] {
    auto pictures = link->pictures;
    // The only listener of a stream nobody else can reach, so it owns each
    // event and a picture of several megabytes crosses without being copied.
    auto onEvent = [pictures](engine::Value event) {
      if (!event.isBytes()) return;  // not a picture
      if (auto controller = pictures.lock()) controller->add(event.takeBytes());
    };
    auto onError = [pictures](std::exception_ptr error) {
      if (auto controller = pictures.lock()) controller->addError(std::move(error));
    };
    link->subscription = link->events.listenOwning(std::move(onEvent), std::move(onError));
  };
  auto onCancel = [link] { link->subscription.cancel(); };
  engine::StreamController<engine::Bytes> controller(scheduler, std::move(onListen), std::move(onCancel));
  link->pictures = controller.weak();
  return controller.stream();
}

}  // namespace tolmira
