#pragma once
// Video pacing: holds only the newest frame and sends it when the pacing
// rules allow, never building a queue. With acknowledgements on, exactly one
// frame is in flight; without them a frame waits, in 2 ms steps, until the
// socket has room. A frame also occupies the link for its size at an assumed
// 8 MiB/s; an unchanged JPEG picture is repeated once a second.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/scheduler.h"
#include "engine/value.h"

namespace tolmira {

class VideoPacer {
 public:
  // What the pacer needs of the relay connection.
  class Connection {
   public:
    virtual ~Connection() = default;
    // A socket exists and no loss has been reported on it.
    virtual bool usable() const = 0;
    virtual bool technicianPresent() const = 0;
    // The enrollment granted video acknowledgements.
    virtual bool videoAcknowledged() const = 0;
    // False while the socket holds more than its bound of unwritten bytes.
    virtual bool hasRoomToSend() const = 0;
    virtual std::int64_t generation() const = 0;
    // Sends one video packet under the next sequence number and returns that
    // number. Throws (StateError, ProtocolException) without taking a number.
    virtual std::int64_t sendVideoPacket(std::span<const std::uint8_t> frame) = 0;
    // A send failed with `errorText`: report it and the loss of the connection.
    virtual void sendFailed(const std::string& errorText) = 0;
    // The awaited acknowledgement never came.
    virtual void stoppedResponding() = 0;
  };

  static constexpr std::int64_t kUnacknowledgedIntervalMicros = 100000;
  static constexpr double kLinkBytesPerSecond = 8388608;
  static constexpr std::int64_t kRepeatIntervalMicros = 1000000;
  static constexpr std::int64_t kInitialFrameIntervalMicros = 50000;
  static constexpr std::int64_t kRoomCheckMicros = 2000;

  VideoPacer(engine::Scheduler& scheduler, Connection& connection);
  VideoPacer(const VideoPacer&) = delete;
  VideoPacer& operator=(const VideoPacer&) = delete;

  // Back to the state of a fresh connection: no frame, no timers, 50 ms, JPEG.
  void reset();

  // Keeps `frame` as the newest one, replacing any frame not yet sent.
  void acceptFrame(engine::Bytes frame);
  // The newest frame goes out at once.
  void technicianArrived();
  // Stops sending; the newest frame stays for the next technician.
  void technicianLeft();
  // An acknowledgement of `sequence`; only the awaited one counts.
  void acknowledge(std::int64_t sequence);
  void configure(std::string codec, std::int64_t frameIntervalMicros);

  // Time-out for the acknowledgement of a frame of `bytes` bytes.
  static engine::Micros acknowledgementTimeout(std::size_t bytes);

 private:
  void schedule();
  void flush();

  engine::Scheduler& scheduler_;
  Connection& connection_;
  std::optional<engine::Bytes> latestFrame_;
  std::int64_t latestFrameNumber_ = 0;
  std::int64_t sentFrameNumber_ = -1;
  std::int64_t nextFrameDue_ = 0;
  std::int64_t repeatDue_ = 0;
  std::optional<std::int64_t> awaitedAck_;
  bool frameSending_ = false;
  std::int64_t frameInterval_ = kInitialFrameIntervalMicros;
  std::string codec_ = "jpeg";
  engine::TimerPtr frameTimer_;
  engine::TimerPtr ackTimer_;
};

}  // namespace tolmira
