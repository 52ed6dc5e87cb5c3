#pragma once
// The nine stream settings: the argument of "configureStream", the same
// members the technician sends in "stream.configure". The host requires all
// nine; the relay client fills in the optional ones before handing them on.

#include <array>
#include <cstdint>

namespace tolmira::contract::stream_settings {

inline constexpr const char* kProfile = "profile";         // one of the profiles below
inline constexpr const char* kShowCursor = "show_cursor";  // bool
inline constexpr const char* kCodec = "codec";             // one of the codecs below
inline constexpr const char* kMaxWidth = "max_width";
inline constexpr const char* kMaxHeight = "max_height";
inline constexpr const char* kFps = "fps";
inline constexpr const char* kBitrateMbps = "bitrate_mbps";
inline constexpr const char* kJpegQuality = "jpeg_quality";
inline constexpr const char* kQueueDepth = "queue_depth";

// Checked in this order; the first failing key decides.
inline constexpr std::array<const char*, 9> kKeysInCheckOrder = {
    kProfile, kShowCursor, kCodec, kMaxWidth, kMaxHeight, kFps, kBitrateMbps, kJpegQuality, kQueueDepth};

inline constexpr const char* kProfileFast = "fast";
inline constexpr const char* kProfileBalanced = "balanced";
inline constexpr const char* kProfileSharp = "sharp";

inline constexpr const char* kCodecJpeg = "jpeg";
inline constexpr const char* kCodecH264 = "h264";

// An integer setting and its inclusive range. A value of any other type than
// an integer (a real such as 30.0 included) is invalid.
struct IntegerRange {
  const char* key;
  std::int64_t min;
  std::int64_t max;
  constexpr bool contains(std::int64_t value) const { return value >= min && value <= max; }
};

inline constexpr std::array<IntegerRange, 6> kIntegerRanges = {{
    {kMaxWidth, 640, 4096},
    {kMaxHeight, 480, 2304},
    {kFps, 5, 60},
    {kBitrateMbps, 1, 20},
    {kJpegQuality, 40, 95},
    {kQueueDepth, 1, 8},
}};

}  // namespace tolmira::contract::stream_settings
