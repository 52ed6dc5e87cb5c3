#pragma once
// A screen capturer that plays a script: displays (or an error) to list, and
// streams whose start, settings updates, samples and stops the test drives.
// Samples are delivered on the sample queue the stream was given, as a real
// stream does.

#include <memory>
#include <optional>
#include <vector>

#include "os/screen_capturer.h"

namespace tolmira::os::testing {

class FakeCaptureStream final : public CaptureStream, public std::enable_shared_from_this<FakeCaptureStream> {
 public:
  FakeCaptureStream(DisplayInfo display, StreamConfiguration configuration, std::weak_ptr<StreamOutput> output,
                    SerialQueue& queue)
      : display(display), configuration(configuration), output_(std::move(output)), queue_(queue) {}

  // What the stream was asked.
  DisplayInfo display;
  StreamConfiguration configuration;
  std::vector<StreamConfiguration> updates;
  int stopCalls = 0;
  bool started = false;

  // Answers: when set, start and updates answer at once with this.
  bool answerAtOnce = true;
  std::optional<Error> startError;
  std::optional<Error> updateError;

  void start(Completion completion) override {
    if (answerAtOnce) {
      started = !startError;
      completion(startError);
    } else {
      pendingStart_ = std::move(completion);
    }
  }
  // Answers a start held back with answerAtOnce = false.
  void finishStart(std::optional<Error> error = std::nullopt) {
    started = !error;
    if (auto completion = std::exchange(pendingStart_, nullptr)) completion(error);
  }

  void updateConfiguration(const StreamConfiguration& c, Completion completion) override {
    updates.push_back(c);
    configuration = c;
    completion(updateError);
  }

  void stop() override { ++stopCalls; }

  // Queues one sample on the sample queue. The picture is a BGRA buffer
  // owned by the stream, filled with `shade`.
  void deliverPicture(int width, int height, std::uint8_t shade = 0x80, std::int64_t micros = 0) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4, shade);
    queue_.post([self = shared_from_this(), pixels, width, height, micros] {
      CaptureSample sample{FrameStatus::complete, micros, Picture{pixels->data(), width, height, width * 4}};
      self->send(sample);
    });
  }
  void deliverIdle(std::int64_t micros = 0) {
    queue_.post([self = shared_from_this(), micros] { self->send({FrameStatus::idle, micros, std::nullopt}); });
  }
  // A complete sample that carries no picture (it must be ignored).
  void deliverEmptyComplete() {
    queue_.post([self = shared_from_this()] { self->send({FrameStatus::complete, 0, std::nullopt}); });
  }
  // The system ends the stream, reporting from the test's thread.
  void systemStop(const Error& error) {
    if (auto output = output_.lock()) output->streamDidStop(error);
  }

 private:
  void send(const CaptureSample& sample) {
    // Held strongly for the call, as a real stream does.
    if (auto output = output_.lock()) output->streamDidOutputSample(sample);
  }

  std::weak_ptr<StreamOutput> output_;
  SerialQueue& queue_;
  Completion pendingStart_;
};

class FakeScreenCapturer final : public ScreenCapturer {
 public:
  Displays displays = std::vector<DisplayInfo>{
      {7, 1920, 1200, ScreenRect{0, 0, 1920, 1200}, true},
  };
  std::optional<Error> createError;
  bool streamsAnswerAtOnce = true;
  std::vector<std::shared_ptr<FakeCaptureStream>> streams;
  int displayQueries = 0;
  // Bounds by display id; a missing id is an inactive display.
  std::vector<std::pair<std::uint32_t, ScreenRect>> bounds = {{7, ScreenRect{0, 0, 1920, 1200}}};

  Displays shareableDisplays() override {
    ++displayQueries;
    return displays;
  }

  std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo& display,
                                                                   const StreamConfiguration& configuration,
                                                                   std::weak_ptr<StreamOutput> output,
                                                                   SerialQueue& sampleQueue) override {
    if (createError) return *createError;
    auto stream = std::make_shared<FakeCaptureStream>(display, configuration, std::move(output), sampleQueue);
    stream->answerAtOnce = streamsAnswerAtOnce;
    streams.push_back(stream);
    return std::shared_ptr<CaptureStream>(stream);
  }

  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) override {
    for (const auto& [id, rect] : bounds) {
      if (id == display) return rect;
    }
    return std::nullopt;
  }

  FakeCaptureStream& lastStream() { return *streams.back(); }
};

}  // namespace tolmira::os::testing
