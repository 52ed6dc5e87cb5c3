#pragma once
// A stream of pictures of one RandR monitor. Every frame interval, on the
// sample queue, it reads the events of its own connection: when XDamage says
// the monitor changed (or the pointer moved, when it is drawn), it grabs the
// monitor, draws the pointer, scales the picture and delivers a complete
// sample; otherwise an idle one. It follows the monitor when it moves or
// changes size and stops with an error when the monitor or the display goes.

#include <atomic>
#include <memory>
#include <mutex>

#include "os/screen_capturer.h"

namespace tolmira::os::x11 {

std::shared_ptr<CaptureStream> makeCaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                                 std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue);

}  // namespace tolmira::os::x11
