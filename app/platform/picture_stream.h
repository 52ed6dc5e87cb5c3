#pragma once

#include "engine/async/broadcast_stream.h"
#include "engine/scheduler.h"
#include "engine/value.h"

namespace tolmira {

// The pictures among a frames channel's events: byte arrays pass on without
// being copied, other data events are dropped, error events pass on and do
// not end the stream. The channel is listened to while the returned stream
// has listeners. `events` must be this stream's alone: its byte arrays are
// moved out.
engine::Stream<engine::Bytes> picturesOf(engine::Stream<engine::Value> events, engine::Scheduler& scheduler);

}  // namespace tolmira
