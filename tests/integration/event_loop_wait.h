#pragma once
// Waiting on the real Qt event loop, always with a time limit, for tests that
// talk to real peers (see engine/testing/event_loop_wait.h).

#include "engine/testing/event_loop_wait.h"

namespace tolmira::integration {

using engine::testing::awaitTask;
using engine::testing::waitUntil;

}  // namespace tolmira::integration
