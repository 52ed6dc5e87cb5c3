#pragma once
// One H.264 compression session for one picture size, turning every encoded
// picture into a frame record. Real time and intra-only: every picture is a
// key frame, so any record decodes without the ones before it and the
// delivery mailbox may drop records freely.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "os/error.h"
#include "os/h264_compression.h"

namespace tolmira::host {

// The encoder could not be made; error() is in the "com.tolmira.support.h264"
// domain with the encoder's status as its code.
class H264EncoderUnavailable : public std::runtime_error {
 public:
  explicit H264EncoderUnavailable(os::Error error) : std::runtime_error(error.description), error_(std::move(error)) {}
  const os::Error& error() const { return error_; }

 private:
  os::Error error_;
};

class TolmiraH264Encoder {
 public:
  // Called on the session's output thread with each frame record.
  using EmitFrame = std::function<void(std::vector<std::uint8_t> record)>;

  // Throws H264EncoderUnavailable.
  TolmiraH264Encoder(os::CompressionSessionFactory& factory, int width, int height, int fps, std::int64_t bitrateMbps,
                     EmitFrame emitFrame);
  ~TolmiraH264Encoder();
  TolmiraH264Encoder(const TolmiraH264Encoder&) = delete;
  TolmiraH264Encoder& operator=(const TolmiraH264Encoder&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // The session pictures go to; null once discarded.
  os::CompressionSession* session() const { return session_.get(); }
  // Finishes the pictures already submitted, then ends the session.
  void discard();

  // The session's settings for a picture size, rate and bit rate.
  static os::CompressionSettings settingsFor(int width, int height, int fps, std::int64_t bitrateMbps);

 private:
  void handle(const os::EncodedSample& sample);

  const int width_;
  const int height_;
  std::unique_ptr<os::CompressionSession> session_;
  const EmitFrame emitFrame_;
};

}  // namespace tolmira::host
