#pragma once
// The input record: the argument of "injectInput", the payload of the
// technician's "input" message. The relay client validates it and the host's
// input controller checks it again; both use these names and limits.

#include <cstdint>

namespace tolmira::contract::input_event {

inline constexpr const char* kAction = "action";          // string, required; the only key the host's gate reads
inline constexpr const char* kX = "x";                    // pointer actions: 0 to 1 of the display's width
inline constexpr const char* kY = "y";                    // pointer actions: 0 to 1 of the display's height
inline constexpr const char* kButton = "button";          // pointer actions; absent or null means left
inline constexpr const char* kClickCount = "clickCount";  // pointer actions; absent or null means 1
inline constexpr const char* kDx = "dx";                  // scroll
inline constexpr const char* kDy = "dy";                  // scroll
inline constexpr const char* kKeyCode = "keyCode";        // key actions: a macOS virtual key code

inline constexpr const char* kMouseMove = "mouseMove";
inline constexpr const char* kMouseDown = "mouseDown";
inline constexpr const char* kMouseUp = "mouseUp";
inline constexpr const char* kScroll = "scroll";
inline constexpr const char* kKeyDown = "keyDown";
inline constexpr const char* kKeyUp = "keyUp";

inline constexpr const char* kButtonLeft = "left";
inline constexpr const char* kButtonRight = "right";
inline constexpr const char* kButtonMiddle = "middle";

inline constexpr std::int64_t kMinClickCount = 1;
inline constexpr std::int64_t kMaxClickCount = 3;
inline constexpr double kMaxScrollMagnitude = 10000;
inline constexpr std::int64_t kMinKeyCode = 0;
inline constexpr std::int64_t kMaxKeyCode = 127;

}  // namespace tolmira::contract::input_event
