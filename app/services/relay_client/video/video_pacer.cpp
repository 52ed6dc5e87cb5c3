#include "app/services/relay_client/video/video_pacer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace tolmira {

VideoPacer::VideoPacer(engine::Scheduler& scheduler, Connection& connection)
    : scheduler_(scheduler), connection_(connection) {}

void VideoPacer::reset() {
  frameTimer_.reset();
  ackTimer_.reset();
  latestFrame_.reset();
  latestFrameNumber_ = 0;
  sentFrameNumber_ = -1;
  nextFrameDue_ = 0;
  repeatDue_ = 0;
  awaitedAck_.reset();
  frameSending_ = false;
  frameInterval_ = kInitialFrameIntervalMicros;
  codec_ = "jpeg";
}

void VideoPacer::acceptFrame(engine::Bytes frame) {
  if (frame.empty()) return;
  latestFrame_ = std::move(frame);
  ++latestFrameNumber_;
  schedule();
}

void VideoPacer::technicianArrived() {
  nextFrameDue_ = 0;
  sentFrameNumber_ = -1;
  schedule();
}

void VideoPacer::technicianLeft() {
  frameTimer_.reset();
  awaitedAck_.reset();
  ackTimer_.reset();
}

void VideoPacer::acknowledge(std::int64_t sequence) {
  if (awaitedAck_ != sequence) return;  // late, duplicate or unknown: never an error
  awaitedAck_.reset();
  ackTimer_.reset();
  schedule();
}

void VideoPacer::configure(std::string codec, std::int64_t frameIntervalMicros) {
  codec_ = std::move(codec);
  frameInterval_ = frameIntervalMicros;
}

engine::Micros VideoPacer::acknowledgementTimeout(std::size_t bytes) {
  const auto seconds = std::max<std::int64_t>(static_cast<std::int64_t>((bytes + 32767) / 32768) + 20, 60);
  return std::chrono::seconds(seconds);
}

void VideoPacer::schedule() {
  frameTimer_.reset();
  if (!connection_.technicianPresent() || frameSending_ || awaitedAck_ || !latestFrame_ || !connection_.usable())
    return;
  const bool alreadySent = latestFrameNumber_ == sentFrameNumber_;
  // An H.264 frame is never sent twice; a JPEG picture is repeated.
  if (codec_ == "h264" && alreadySent) return;
  const std::int64_t due = alreadySent ? std::max(nextFrameDue_, repeatDue_) : nextFrameDue_;
  const std::int64_t wait = std::max<std::int64_t>(0, due - scheduler_.monotonicMicros());
  frameTimer_ = scheduler_.startTimer(engine::Micros(wait), [this] { flush(); });
}

void VideoPacer::flush() {
  if (!connection_.technicianPresent() || awaitedAck_ || !latestFrame_ || !connection_.usable()) return;
  if (!connection_.videoAcknowledged() && !connection_.hasRoomToSend()) {
    // Nothing else holds frames back when no acknowledgement comes: wait for
    // the socket to drain rather than queue frames behind a slow uplink.
    frameTimer_ = scheduler_.startTimer(engine::Micros(kRoomCheckMicros), [this] { flush(); });
    return;
  }
  frameSending_ = true;
  const std::int64_t now = scheduler_.monotonicMicros();
  const std::size_t length = latestFrame_->size();
  const std::int64_t interval = connection_.videoAcknowledged() ? frameInterval_ : kUnacknowledgedIntervalMicros;
  const auto transmit = static_cast<std::int64_t>(std::ceil(static_cast<double>(length) * 1e6 / kLinkBytesPerSecond));
  nextFrameDue_ = now + std::max(interval, transmit);
  repeatDue_ = now + kRepeatIntervalMicros;
  sentFrameNumber_ = latestFrameNumber_;
  const std::int64_t generation = connection_.generation();

  try {
    const std::int64_t sequence = connection_.sendVideoPacket(*latestFrame_);
    if (connection_.videoAcknowledged()) {
      awaitedAck_ = sequence;
      ackTimer_ = scheduler_.startTimer(acknowledgementTimeout(length), [this, generation, sequence] {
        if (connection_.generation() == generation && awaitedAck_ == sequence) connection_.stoppedResponding();
      });
    }
  } catch (const std::exception& error) {
    if (connection_.generation() == generation) connection_.sendFailed(error.what());
  }

  if (connection_.generation() == generation) {
    frameSending_ = false;
    schedule();
  }
}

}  // namespace tolmira
