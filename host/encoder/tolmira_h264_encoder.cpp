#include "host/encoder/tolmira_h264_encoder.h"

#include "contract/host_errors.h"
#include "host/encoder/h264_frame_record.h"

namespace tolmira::host {
namespace {

constexpr const char* kUnavailable = "The Mac hardware H.264 encoder is unavailable.";

}  // namespace

os::CompressionSettings TolmiraH264Encoder::settingsFor(int width, int height, int fps, std::int64_t bitrateMbps) {
  os::CompressionSettings settings;
  settings.width = width;
  settings.height = height;
  settings.realTime = true;
  settings.allowFrameReordering = false;
  settings.allowTemporalCompression = false;
  settings.expectedFrameRate = fps;
  settings.averageBitRate = bitrateMbps * 1'000'000;
  settings.maxKeyFrameInterval = 1;
  return settings;
}

TolmiraH264Encoder::TolmiraH264Encoder(os::CompressionSessionFactory& factory, int width, int height, int fps,
                                       std::int64_t bitrateMbps, EmitFrame emitFrame)
    : width_(width), height_(height), emitFrame_(std::move(emitFrame)) {
  // The output refers back to this encoder without owning it: the session
  // ends before the encoder does.
  auto output = [this](int status, const os::EncodedSample* sample) {
    if (status != 0 || !sample) return;  // a dropped picture
    handle(*sample);
  };
  auto created = factory.create(settingsFor(width, height, fps, bitrateMbps), std::move(output));
  if (auto* status = std::get_if<int>(&created)) {
    throw H264EncoderUnavailable(os::Error{contract::domain::kH264, *status, kUnavailable});
  }
  session_ = std::move(std::get<std::unique_ptr<os::CompressionSession>>(created));
  if (!session_) throw H264EncoderUnavailable(os::Error{contract::domain::kH264, 0, kUnavailable});
}

TolmiraH264Encoder::~TolmiraH264Encoder() { discard(); }

void TolmiraH264Encoder::discard() {
  if (!session_) return;
  session_->completeFrames();
  session_->invalidate();
  session_.reset();
}

void TolmiraH264Encoder::handle(const os::EncodedSample& sample) {
  if (auto record = makeH264FrameRecord(sample, width_, height_)) emitFrame_(std::move(*record));
}

}  // namespace tolmira::host
