#pragma once
// A real-time H.264 compression session: pictures go in, encoded samples come
// out on the session's own thread. A sample's data is a run of NAL units each
// preceded by its length as 4 bytes big-endian; the parameter sets travel in
// the format description, and a not-sync attachment marks pictures that are
// not key frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "os/error.h"
#include "os/screen_capturer.h"

namespace tolmira::os {

struct CompressionSettings {
  int width = 0;
  int height = 0;
  int expectedFrameRate = 30;
  std::int64_t averageBitRate = 0;  // bits per second
  bool realTime = true;
  bool allowFrameReordering = false;
  bool allowTemporalCompression = false;  // false: every picture a key frame
  int maxKeyFrameInterval = 1;
  bool operator==(const CompressionSettings&) const = default;
};

// The parameter sets of the stream: index 0 the sequence parameter set,
// index 1 the picture parameter set.
struct FormatDescription {
  std::vector<std::vector<std::uint8_t>> parameterSets;
};

// An attachment's value as the session reports it: the not-sync key may be
// missing, a boolean, or (from a misbehaving encoder) something else.
using AttachmentValue = std::variant<bool, std::int64_t>;
struct SampleAttachments {
  std::optional<AttachmentValue> notSync;
};

struct EncodedSample {
  std::optional<std::vector<std::uint8_t>> data;  // nothing: a sample without a data buffer
  std::optional<FormatDescription> format;
  std::vector<SampleAttachments> attachments;  // may be empty
};

class CompressionSession {
 public:
  // status 0 and a sample: one encoded picture. Any other status, or no
  // sample: the picture was dropped.
  using Output = std::function<void(int status, const EncodedSample* sample)>;
  virtual ~CompressionSession() = default;
  // Submits one picture with its capture time. The picture is read before
  // this returns.
  virtual void encodeFrame(const Picture& picture, std::int64_t presentationMicros) = 0;
  // Waits until every submitted picture has been delivered or dropped.
  virtual void completeFrames() = 0;
  // Ends the session: no output after this returns (unless called from the
  // output thread itself, where the current call is the last).
  virtual void invalidate() = 0;
};

class CompressionSessionFactory {
 public:
  virtual ~CompressionSessionFactory() = default;
  // A session, or the status the encoder gave when it could not make one.
  virtual std::variant<std::unique_ptr<CompressionSession>, int> create(const CompressionSettings& settings,
                                                                        CompressionSession::Output output) = 0;
};

// x264: intra-only, preset ultrafast, tune zerolatency, main profile, sliced
// threads, real timestamps.
std::unique_ptr<CompressionSessionFactory> makeX264SessionFactory();

}  // namespace tolmira::os
