#pragma once
// Encoders for tests. The JPEG encoder writes a tiny stand-in image that
// names the picture's size and the quality; the compression sessions record
// what they are given and deliver scripted sample buffers.

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "os/h264_compression.h"
#include "os/jpeg_encoder.h"

namespace tolmira::os::testing {

class FakeJpegEncoder final : public JpegEncoder {
 public:
  bool fail = false;
  std::size_t padTo = 0;  // makes the image this long, for size limits
  std::atomic<int> encodes{0};
  std::atomic<double> lastQuality{0};

  // FF D8, width and height (2 bytes each), quality in percent, then the
  // first pixel's blue byte.
  std::optional<std::vector<std::uint8_t>> encode(const Picture& picture, double quality) override {
    ++encodes;
    lastQuality = quality;
    if (fail) return std::nullopt;
    std::vector<std::uint8_t> image{0xFF,
                                    0xD8,
                                    std::uint8_t(picture.width >> 8),
                                    std::uint8_t(picture.width),
                                    std::uint8_t(picture.height >> 8),
                                    std::uint8_t(picture.height),
                                    std::uint8_t(quality * 100 + 0.5),
                                    picture.data[0]};
    if (image.size() < padTo) image.resize(padTo);
    return image;
  }
};

// What one session was given and did; outlives the session, so a test can
// look after the encoder that owned it is gone.
struct SessionLog {
  struct Submitted {
    int width;
    int height;
    std::int64_t micros;
  };
  CompressionSettings settings;
  std::vector<Submitted> submitted;
  int completeCalls = 0;
  bool invalidated = false;
  bool destroyed = false;
  CompressionSession::Output output;

  // Delivers one scripted sample (status 0), or a drop, while the session lives.
  void deliver(const EncodedSample& sample) const {
    if (!invalidated) output(0, &sample);
  }
  void deliverStatus(int status) const {
    if (!invalidated) output(status, nullptr);
  }
};

class FakeCompressionSession final : public CompressionSession {
 public:
  FakeCompressionSession(std::shared_ptr<SessionLog> log, std::optional<EncodedSample> echo)
      : log_(std::move(log)), echo_(std::move(echo)) {}
  ~FakeCompressionSession() override { log_->destroyed = true; }

  // Each submitted picture comes back at once, from the submitting thread,
  // as the echo sample when one is set.
  void encodeFrame(const Picture& picture, std::int64_t micros) override {
    log_->submitted.push_back({picture.width, picture.height, micros});
    if (echo_) log_->deliver(*echo_);
  }
  void completeFrames() override { ++log_->completeCalls; }
  void invalidate() override { log_->invalidated = true; }

 private:
  std::shared_ptr<SessionLog> log_;
  std::optional<EncodedSample> echo_;
};

class FakeCompressionFactory final : public CompressionSessionFactory {
 public:
  // A non-zero status makes creation fail with it.
  int failWith = 0;
  std::optional<EncodedSample> echo;
  std::vector<std::shared_ptr<SessionLog>> sessions;  // every session made, in order
  int attempts = 0;

  std::variant<std::unique_ptr<CompressionSession>, int> create(const CompressionSettings& settings,
                                                                CompressionSession::Output output) override {
    ++attempts;
    if (failWith != 0) return failWith;
    auto log = std::make_shared<SessionLog>();
    log->settings = settings;
    log->output = std::move(output);
    sessions.push_back(log);
    return std::unique_ptr<CompressionSession>(std::make_unique<FakeCompressionSession>(log, echo));
  }
};

}  // namespace tolmira::os::testing
