#pragma once
// A stream of pictures of one output through the compositor's screen copy.
// A connection of its own, on a thread of its own, asks for one copy at a
// time into one of two reused shared-memory buffers; with damage the
// compositor answers only once the output changed, so a still screen costs
// nothing but an idle sample every frame interval. Copies are converted to
// BGRA and scaled on the sample queue. The stream follows the output's size
// and stops with an error when the output or the compositor goes.

#include <memory>

#include "os/screen_capturer.h"

namespace tolmira::os::wlroots {

std::shared_ptr<CaptureStream> makeCaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                                 std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue);

}  // namespace tolmira::os::wlroots
