#include "host/capture/tolmira_screen_capture.h"

#include <chrono>

#include "capture_fixture.h"
#include "contract/frames_events.h"

namespace capture_test {
namespace {

using namespace std::chrono_literals;
using tolmira::os::DisplayInfo;
using tolmira::os::ScreenRect;

TEST(PictureSizeTest, KeepsTheAspectRatioFitsTheLimitsAndNeverGrows) {
  struct Case {
    int w, h, maxW, maxH, outW, outH;
  };
  for (const Case& c : std::vector<Case>{{2880, 1800, 1920, 1200, 1920, 1200},
                                         {1440, 900, 1920, 1200, 1440, 900},
                                         {1512, 982, 1440, 900, 1385, 900},
                                         {1920, 1080, 640, 480, 640, 360},
                                         {1, 1, 640, 480, 1, 1},
                                         {10000, 1, 640, 480, 640, 1}}) {
    EXPECT_EQ(tolmira::host::pictureSize(c.w, c.h, c.maxW, c.maxH), (tolmira::os::PictureSize{c.outW, c.outH}))
        << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
  }
}

// H.264 codes sizes in steps of two; a frame record must give the size that
// decodes, so its pictures are fitted and then rounded down to even.
TEST(PictureSizeTest, H264SizesAreRoundedDownToEvenKeepingTheAspectWithinAPixel) {
  struct Case {
    int w, h, maxW, maxH, outW, outH;
  };
  for (const Case& c : std::vector<Case>{{2880, 1800, 1920, 1200, 1920, 1200},
                                         {1512, 982, 1440, 900, 1384, 900},
                                         {1001, 601, 1920, 1200, 1000, 600},
                                         {1, 1, 640, 480, 2, 2}}) {
    EXPECT_EQ(tolmira::host::pictureSize(c.w, c.h, c.maxW, c.maxH, true), (tolmira::os::PictureSize{c.outW, c.outH}))
        << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
  }
}

TEST_F(CaptureFixture, StartsThePrimaryDisplayWithThePictureSizeAndDefaultSettings) {
  capturer.displays = std::vector<DisplayInfo>{{3, 1024, 768, ScreenRect{-1024, 0, 1024, 768}, false},
                                               {9, 2880, 1800, ScreenRect{0, 0, 2880, 1800}, true}};
  auto answer = start();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_EQ(capture->displayID(), 9u);
  EXPECT_EQ(stream().display.id, 9u);
  EXPECT_EQ(stream().configuration, (tolmira::os::StreamConfiguration{1920, 1200, 30, 3, true, 1920, 1200}));
  EXPECT_EQ(captureQueue.activeTimers(), 1u) << "the stall watchdog runs";
}

TEST_F(CaptureFixture, WithoutAPrimaryDisplayTheFirstIsShared) {
  capturer.displays = std::vector<DisplayInfo>{{3, 800, 600, ScreenRect{0, 0, 800, 600}, false},
                                               {4, 1024, 768, ScreenRect{800, 0, 1024, 768}, false}};
  start();
  EXPECT_EQ(capture->displayID(), 3u);
}

TEST_F(CaptureFixture, FailedStartsAnswerWithTheirError) {
  const Error query{"X11ScreenCaptureErrorDomain", 2, "The display could not be opened."};
  const Error streamStart{"X11ScreenCaptureErrorDomain", 4, "The display's pixel format cannot be captured."};
  struct Case {
    const char* name;
    std::function<void(CaptureHarness&)> script;
    Error expected;
  };
  const std::vector<Case> cases = {
      {"no display",
       [](CaptureHarness& f) { f.capturer.displays = std::vector<DisplayInfo>{}; },
       {"com.tolmira.support.capture", 1, "No display is available to share."}},
      {"display list failed", [&](CaptureHarness& f) { f.capturer.displays = query; }, query},
      {"stream not made", [&](CaptureHarness& f) { f.capturer.createError = query; }, query},
  };
  for (const Case& c : cases) {
    CaptureHarness f;
    c.script(f);
    auto answer = f.start();
    ASSERT_TRUE(answer && *answer) << c.name;
    EXPECT_EQ(**answer, c.expected) << c.name;
    EXPECT_EQ(f.captureQueue.activeTimers(), 0u) << c.name;
  }
  // The stream itself refuses to start.
  capturer.streamsAnswerAtOnce = false;
  std::optional<std::optional<Error>> answer;
  capture->start([&](std::optional<Error> e) { answer = e; });
  runAll();
  stream().finishStart(streamStart);
  runAll();
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, streamStart);
  EXPECT_EQ(captureQueue.activeTimers(), 0u);
}

TEST_F(CaptureFixture, StoppedBeforeTheDisplayListArrivesAnswersSupportWasStopped) {
  std::optional<std::optional<Error>> answer;
  capture->start([&](std::optional<Error> e) { answer = e; });
  capture->stop();
  runAll();
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, stoppedError());
  EXPECT_TRUE(capturer.streams.empty());
}

TEST_F(CaptureFixture, ACaptureGoneBeforeTheDisplayListNeverAnswers) {
  bool answered = false;
  capture->start([&](std::optional<Error>) { answered = true; });
  capture.reset();
  runAll();
  EXPECT_FALSE(answered);
}

TEST_F(CaptureFixture, ConfigureWhileStartingIsAcceptedAndTheStreamStartsWithIt) {
  std::optional<std::optional<Error>> started;
  capture->start([&](std::optional<Error> e) { started = e; });
  CaptureSettings settings;
  settings.maxWidth = 1280;
  settings.maxHeight = 720;
  settings.fps = 15;
  settings.queueDepth = 5;
  settings.showCursor = false;
  std::optional<std::optional<Error>> configured;
  capture->configure(settings, [&](std::optional<Error> e) { configured = e; });
  ASSERT_TRUE(configured) << "answers at once while starting";
  EXPECT_FALSE(*configured);
  runAll();
  ASSERT_TRUE(started);
  EXPECT_EQ(stream().configuration, (tolmira::os::StreamConfiguration{1152, 720, 15, 5, false, 1280, 720}));
}

TEST_F(CaptureFixture, ConfigureUpdatesTheRunningStreamFromTheRecordedDisplaySize) {
  start();
  CaptureSettings settings;
  settings.maxWidth = 960;
  settings.maxHeight = 960;
  settings.fps = 60;
  EXPECT_FALSE(configure(settings));
  ASSERT_EQ(stream().updates.size(), 1u);
  EXPECT_EQ(stream().updates[0], (tolmira::os::StreamConfiguration{960, 600, 60, 3, true, 960, 960}));

  const Error refused{"X11ScreenCaptureErrorDomain", 6, "The picture settings are not valid."};
  stream().updateError = refused;
  EXPECT_EQ(configure(settings), refused);

  capture->stop();
  EXPECT_EQ(configure(settings), stoppedError());
}

TEST_F(CaptureFixture, JpegPicturesUseTheQualityInPercentAndReachTheOwnerOnTheMainQueue) {
  start();
  stream().deliverPicture(1920, 1200, 0x11);
  captureQueue.runUntilIdle();
  EXPECT_TRUE(frames.empty()) << "delivery waits for the main queue";
  mainQueue.runUntilIdle();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(tolmira::contract::frames::pictureFormat(frames[0]), tolmira::contract::frames::PictureFormat::jpeg);
  EXPECT_EQ(frames[0][6], 72) << "default quality";
  CaptureSettings settings;
  settings.jpegQuality = 95;
  configure(settings);
  stream().deliverPicture(1920, 1200, 0x22);
  runAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1][6], 95);
}

TEST_F(CaptureFixture, OnlyTheNewestPictureWaitsAndOneDeliveryStepIsQueued) {
  start();
  for (std::uint8_t shade : {1, 2, 3}) stream().deliverPicture(64, 64, shade);
  captureQueue.runUntilIdle();
  EXPECT_EQ(mainQueue.pendingWork(), 1u);
  mainQueue.runUntilIdle();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].back(), 3) << "the newest picture";
}

TEST_F(CaptureFixture, IdleAndIncompleteSamplesMakeNoPictureButKeepTheStreamAlive) {
  start();
  for (int i = 0; i < 10; ++i) {
    captureQueue.advance(1s);
    stream().deliverIdle();
    stream().deliverEmptyComplete();
    runAll();
  }
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(stops.empty()) << "samples of any kind reset the stall timer";
  EXPECT_EQ(jpeg.encodes, 0);
}

TEST_F(CaptureFixture, UnencodablePicturesAreDroppedSilently) {
  start();
  jpeg.fail = true;
  stream().deliverPicture(64, 64);
  runAll();
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(stops.empty());
}

TEST_F(CaptureFixture, StallIsReportedSixSecondsAfterTheLastSampleWithinOneTick) {
  start();
  captureQueue.advance(3s);
  stream().deliverIdle();  // last sample at 3 s
  runAll();
  captureQueue.advance(5s);  // the 6 s and 8 s ticks: 5 s of silence at most
  EXPECT_TRUE(stops.empty());
  captureQueue.advance(2s);  // 10 s tick: 7 s of silence
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], stallError());
  EXPECT_EQ(stream().stopCalls, 1);
  EXPECT_EQ(captureQueue.activeTimers(), 0u);
  stream().deliverPicture(64, 64);
  runAll();
  EXPECT_TRUE(frames.empty()) << "nothing after the stall";
  captureQueue.advance(10s);
  EXPECT_EQ(stops.size(), 1u) << "reported once";
}

TEST_F(CaptureFixture, NoStallIsReportedBeforeTheWatchdogsFirstTick) {
  start();
  captureQueue.advance(5999ms);
  EXPECT_TRUE(stops.empty());
  captureQueue.advance(1ms);
  EXPECT_EQ(stops.size(), 1u);
}

TEST_F(CaptureFixture, SystemStopIsReportedOnceOnTheMainQueue) {
  start();
  const Error gone{"X11ScreenCaptureErrorDomain", 3, "The shared monitor is no longer connected."};
  stream().deliverPicture(64, 64);
  stream().systemStop(gone);
  EXPECT_TRUE(stops.empty()) << "reported from the main queue";
  runAll();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], gone);
  EXPECT_TRUE(frames.empty()) << "the picture still waiting at the report was dropped";
  EXPECT_EQ(captureQueue.activeTimers(), 0u);
  stream().systemStop(gone);
  runAll();
  EXPECT_EQ(stops.size(), 1u);
}

TEST_F(CaptureFixture, StopThenSystemStopReportsNothing) {
  start();
  capture->stop();
  stream().systemStop({"X11ScreenCaptureErrorDomain", 1, "The connection to the display was lost."});
  runAll();
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(stream().stopCalls, 1);
  captureQueue.advance(20s);
  EXPECT_TRUE(stops.empty());
}

TEST_F(CaptureFixture, StopDropsTheWaitingPictureAndEverythingAfter) {
  start();
  stream().deliverPicture(64, 64);
  captureQueue.runUntilIdle();
  capture->stop();
  stream().deliverPicture(64, 64);
  runAll();
  EXPECT_TRUE(frames.empty());
}

TEST_F(CaptureFixture, H264PicturesComeFromAnEncoderMadeForThePictureSize) {
  h264.echo = tolmira::os::EncodedSample{std::vector<std::uint8_t>{0, 0, 0, 2, 0x65, 0x88}, {}, {}};
  start();
  CaptureSettings settings = h264Settings();
  settings.fps = 24;
  settings.bitrateMbps = 12;
  configure(settings);
  stream().deliverPicture(1920, 1200, 0x10, 5000);
  runAll();
  ASSERT_EQ(h264.sessions.size(), 1u);
  EXPECT_EQ(h264.sessions[0]->settings.width, 1920);
  EXPECT_EQ(h264.sessions[0]->settings.expectedFrameRate, 24);
  EXPECT_EQ(h264.sessions[0]->settings.averageBitRate, 12'000'000);
  ASSERT_EQ(h264.sessions[0]->submitted.size(), 1u);
  EXPECT_EQ(h264.sessions[0]->submitted[0].micros, 5000);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(tolmira::contract::frames::pictureFormat(frames[0]), tolmira::contract::frames::PictureFormat::h264);

  stream().deliverPicture(1920, 1200);
  runAll();
  EXPECT_EQ(h264.sessions.size(), 1u) << "the same size keeps the encoder";
}

TEST_F(CaptureFixture, H264AsksTheStreamForEvenSizesAndEncodesOddPicturesOneColumnAndRowSmaller) {
  capturer.displays = std::vector<DisplayInfo>{{9, 1512, 982, ScreenRect{0, 0, 1512, 982}, true}};
  start();
  CaptureSettings settings = h264Settings();
  settings.maxWidth = 1440;
  settings.maxHeight = 900;
  configure(settings);
  ASSERT_EQ(stream().updates.size(), 1u);
  EXPECT_EQ(stream().updates[0], (tolmira::os::StreamConfiguration{1384, 900, 30, 3, true, 1440, 900, true}));

  // A picture grabbed before the stream took the new settings.
  stream().deliverPicture(1385, 901);
  runAll();
  ASSERT_EQ(h264.sessions.size(), 1u);
  EXPECT_EQ(h264.sessions[0]->settings.width, 1384);
  EXPECT_EQ(h264.sessions[0]->settings.height, 900);
  ASSERT_EQ(h264.sessions[0]->submitted.size(), 1u);
  EXPECT_EQ(h264.sessions[0]->submitted[0].width, 1384);
  EXPECT_EQ(h264.sessions[0]->submitted[0].height, 900);

  settings.codec = Codec::jpeg;  // JPEG keeps the fitted size as it is
  configure(settings);
  EXPECT_EQ(stream().updates.back(), (tolmira::os::StreamConfiguration{1385, 900, 30, 3, true, 1440, 900, false}));
}

TEST_F(CaptureFixture, EveryConfigureAndEverySizeChangeReplacesTheEncoder) {
  start();
  configure(h264Settings());
  stream().deliverPicture(1920, 1200);
  runAll();
  ASSERT_EQ(h264.sessions.size(), 1u);

  configure(h264Settings());
  EXPECT_TRUE(h264.sessions[0]->invalidated);
  EXPECT_EQ(h264.sessions[0]->completeCalls, 1) << "pending pictures are finished first";
  stream().deliverPicture(1920, 1200);
  runAll();
  ASSERT_EQ(h264.sessions.size(), 2u);

  stream().deliverPicture(1280, 800);  // the monitor changed size
  runAll();
  ASSERT_EQ(h264.sessions.size(), 3u);
  EXPECT_TRUE(h264.sessions[1]->invalidated);
  EXPECT_EQ(h264.sessions[2]->settings.width, 1280);

  configure(CaptureSettings{});  // back to JPEG: the encoder goes too
  EXPECT_TRUE(h264.sessions[2]->invalidated);
}

TEST_F(CaptureFixture, WithoutAnEncoderPicturesFlowAsJpegUntilTheNextConfigure) {
  h264.failWith = -12915;
  start();
  configure(h264Settings());
  for (int i = 0; i < 3; ++i) stream().deliverPicture(640, 400);
  runAll();
  EXPECT_EQ(h264.attempts, 1) << "no new attempt until configure";
  stream().deliverPicture(640, 400);
  runAll();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(tolmira::contract::frames::pictureFormat(frames.back()), tolmira::contract::frames::PictureFormat::jpeg);

  h264.failWith = 0;
  configure(h264Settings());
  stream().deliverPicture(640, 400);
  runAll();
  EXPECT_EQ(h264.attempts, 2);
  EXPECT_EQ(h264.sessions.size(), 1u);
}

TEST_F(CaptureFixture, StopAndStallAndSystemStopEachDiscardTheEncoder) {
  for (int way = 0; way < 3; ++way) {
    CaptureHarness f;
    f.start();
    f.configure(h264Settings());
    f.stream().deliverPicture(64, 64);
    f.runAll();
    ASSERT_EQ(f.h264.sessions.size(), 1u);
    std::weak_ptr<TolmiraScreenCapture> weak = f.capture;
    if (way == 0) f.capture->stop();
    if (way == 1) f.captureQueue.advance(6s);
    if (way == 2) f.stream().systemStop({"X", 1, "gone"});
    f.runAll();
    EXPECT_TRUE(f.h264.sessions[0]->destroyed) << "way " << way;
    f.capture.reset();
    EXPECT_TRUE(weak.expired()) << "nothing keeps the capture alive, way " << way;
  }
}

}  // namespace
}  // namespace capture_test
