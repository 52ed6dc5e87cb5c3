#pragma once
// Events of the frames channel. A data event is one byte array holding one
// encoded picture; an error event reports a capture that stopped on its own.
// The channel never ends by itself: after an error event no pictures come
// until the next "startCapture".

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolmira::contract::frames {

// Larger pictures are dropped by the host, never sent.
inline constexpr std::size_t kMaxPictureBytes = 16777216;

// Error event codes. The message is the stop reason's description and the
// details a map {"domain": string, "code": integer} naming the reason.
inline constexpr const char* kCaptureUserStopped = "capture_user_stopped";  // the user ended sharing
inline constexpr const char* kCaptureStopped = "capture_stopped";           // any other reason
inline constexpr const char* kDetailsDomain = "domain";
inline constexpr const char* kDetailsCode = "code";

// The screen-capture framework's own "the user stopped the stream" reason,
// the one stop reported as kCaptureUserStopped.
inline constexpr const char* kUserStoppedDomain = "SCStreamErrorDomain";
inline constexpr int kUserStoppedCode = -3817;

// An H.264 picture is a frame record: a 12-byte header beginning with these
// four bytes, then one Annex B access unit.
inline constexpr std::uint8_t kH264RecordMagic[4] = {'T', 'L', 'H', '2'};
inline constexpr std::size_t kH264RecordHeaderBytes = 12;

enum class PictureFormat { jpeg, h264, unknown };

// Pictures describe themselves by their first bytes: a session asked for
// H.264 still gets JPEG when no encoder could be made.
constexpr PictureFormat pictureFormat(std::span<const std::uint8_t> picture) {
  if (picture.size() >= 2 && picture[0] == 0xFF && picture[1] == 0xD8) return PictureFormat::jpeg;
  if (picture.size() >= kH264RecordHeaderBytes && picture[0] == kH264RecordMagic[0] &&
      picture[1] == kH264RecordMagic[1] && picture[2] == kH264RecordMagic[2] && picture[3] == kH264RecordMagic[3])
    return PictureFormat::h264;
  return PictureFormat::unknown;
}

}  // namespace tolmira::contract::frames
