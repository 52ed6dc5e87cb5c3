#pragma once
// A stream of pictures of one RandR monitor, or of the whole desktop (the
// box around every monitor). When XDamage says the display changed, the
// stream grabs it at once — or, when the last picture is younger than a
// frame interval, as soon as it is one interval old — draws the pointer,
// scales the picture to the configuration's limits and delivers a complete
// sample on the sample queue. Every frame interval it also looks at the
// pointer (a move makes a picture, when it is drawn) and delivers an idle
// sample when nothing changed; about once a second a still display is
// grabbed again and sent if it differs from the last picture, for changes
// XDamage never reports. It follows the display when it moves or changes
// size and stops with an error when the monitor or the X server goes.

#include <atomic>
#include <memory>
#include <mutex>

#include "os/screen_capturer.h"

namespace tolmira::os::x11 {

std::shared_ptr<CaptureStream> makeCaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                                 std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue);

}  // namespace tolmira::os::x11
