// The whole capture pipeline on a real X server: MIT-SHM grab, scaling,
// TurboJPEG or x264, the newest-picture mailbox. Every picture is decoded on
// its own by an independent decoder (the ffmpeg program) and must show what
// an X client drew.

#include <gtest/gtest.h>

#include "ffmpeg_decoder.h"
#include "host/capture/tolmira_screen_capture.h"
#include "os/testing/manual_queues.h"
#include "tests/support/xvfb_server.h"
#include "x11_painter.h"

namespace {

using tolmira::host::CaptureSettings;
using tolmira::host::Codec;
using tolmira::host::TolmiraScreenCapture;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Drawn in order; each is checked at a point only it covers.
struct Rect {
  int x, y, w, h;
  std::uint32_t rgb;
  int checkX, checkY;
};
const std::vector<Rect> kRects = {{0, 0, kWidth, kHeight, 0x303030, 40, 760},
                                  {64, 64, 384, 256, 0xE02020, 256, 192},
                                  {640, 320, 320, 320, 0x20C040, 800, 480},
                                  {1000, 80, 200, 600, 0x2040E0, 1100, 380}};

struct CapturePipeline : testing::Test {
  static inline std::unique_ptr<tolmira::testing::XvfbServer> server;
  static void SetUpTestSuite() { server = std::make_unique<tolmira::testing::XvfbServer>(kWidth, kHeight); }
  static void TearDownTestSuite() { server.reset(); }

  tolmira::testing::X11Painter painter;
  tolmira::os::testing::ManualMainQueue mainQueue;
  std::unique_ptr<tolmira::os::ScreenCapturer> capturer = tolmira::os::makeX11ScreenCapturer();
  std::unique_ptr<tolmira::os::JpegEncoder> jpeg = tolmira::os::makeTurboJpegEncoder();
  std::unique_ptr<tolmira::os::CompressionSessionFactory> h264 = tolmira::os::makeX264SessionFactory();
  std::unique_ptr<tolmira::os::SerialQueue> queue = tolmira::os::makeThreadSerialQueue("test-pipeline");
  std::vector<Bytes> frames;
  std::vector<tolmira::os::Error> stops;
  std::shared_ptr<TolmiraScreenCapture> capture = TolmiraScreenCapture::create(
      {*capturer, *jpeg, *h264, *queue, mainQueue},
      [this](const tolmira::os::Error& e) { mainQueue.post([this, e] { stops.push_back(e); }); },
      [this](Bytes frame) { frames.push_back(std::move(frame)); });

  CapturePipeline() {
    for (const Rect& r : kRects) painter.fill(r.x, r.y, r.w, r.h, r.rgb);
  }
  ~CapturePipeline() override {
    capture->stop();
    capture.reset();
    queue.reset();
    mainQueue.runUntilIdle();
  }

  void startWith(const CaptureSettings& settings) {
    bool started = false;
    capture->configure(settings, [](std::optional<tolmira::os::Error>) {});
    capture->start([&](std::optional<tolmira::os::Error> e) {
      EXPECT_FALSE(e) << e->description;
      mainQueue.post([&started] { started = true; });
    });
    ASSERT_TRUE(mainQueue.runUntil([&] { return started; }));
  }

  // Checks every rectangle's point, scaled to the picture.
  static void expectRects(const Bytes& bgra, int width, int height, int tolerance) {
    ASSERT_EQ(bgra.size(), std::size_t(width) * height * 4);
    for (const Rect& r : kRects) {
      const int x = r.checkX * width / kWidth, y = r.checkY * height / kHeight;
      const std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
      EXPECT_NEAR(p[2], int(r.rgb >> 16 & 0xFF), tolerance) << "red at " << x << "," << y;
      EXPECT_NEAR(p[1], int(r.rgb >> 8 & 0xFF), tolerance) << "green at " << x << "," << y;
      EXPECT_NEAR(p[0], int(r.rgb & 0xFF), tolerance) << "blue at " << x << "," << y;
    }
  }
};

TEST_F(CapturePipeline, JpegPicturesDecodeToWhatWasDrawn) {
  CaptureSettings settings;
  settings.jpegQuality = 80;
  settings.showCursor = false;
  startWith(settings);
  ASSERT_TRUE(mainQueue.runUntil([&] { return !frames.empty(); }));
  const Bytes& picture = frames.back();
  ASSERT_EQ(picture[0], 0xFF);
  ASSERT_EQ(picture[1], 0xD8);
  const Bytes pixels = tolmira::testing::decodeWithFfmpeg(picture, "mjpeg");
  ASSERT_FALSE(pixels.empty()) << "ffmpeg could not decode the picture (is ffmpeg installed?)";
  expectRects(pixels, kWidth, kHeight, 12);
}

TEST_F(CapturePipeline, H264RecordsEachDecodeOnTheirOwnToWhatWasDrawn) {
  CaptureSettings settings;
  settings.codec = Codec::h264;
  settings.maxWidth = 960;
  settings.maxHeight = 600;
  settings.showCursor = false;
  startWith(settings);
  ASSERT_TRUE(mainQueue.runUntil([&] { return !frames.empty(); }));
  // A change makes a second record; each is decoded without the other.
  painter.fill(64, 64, 384, 256, 0xE02020);
  painter.fill(900, 700, 40, 40, 0xFFFFFF);
  ASSERT_TRUE(mainQueue.runUntil([&] { return frames.size() >= 2; }));
  for (const Bytes& record : frames) {
    ASSERT_GT(record.size(), 12u);
    ASSERT_EQ(Bytes(record.begin(), record.begin() + 4), (Bytes{'T', 'L', 'H', '2'}));
    EXPECT_EQ(record[4], 1) << "every picture is a key frame";
    EXPECT_EQ((record[6] << 8) | record[7], 960);
    EXPECT_EQ((record[8] << 8) | record[9], 600);
    const Bytes accessUnit(record.begin() + 12, record.end());
    ASSERT_EQ(Bytes(accessUnit.begin(), accessUnit.begin() + 5), (Bytes{0, 0, 0, 1, 0x67})) << "starts with the SPS";
    const Bytes pixels = tolmira::testing::decodeWithFfmpeg(accessUnit, "h264");
    ASSERT_FALSE(pixels.empty()) << "ffmpeg could not decode the record on its own";
    expectRects(pixels, 960, 600, 16);
  }
}

// H.264 codes sizes in steps of two: the record of an odd screen must give
// the size that decodes, and say which colours its numbers mean.
TEST_F(CapturePipeline, H264RecordsOfAnOddScreenHaveTheSizeThatDecodesAndNameTheirColourSpace) {
  tolmira::testing::XvfbServer odd(1001, 601);  // its own server; $DISPLAY points at it for now
  tolmira::testing::X11Painter oddPainter;
  oddPainter.fill(0, 0, 1001, 601, 0x303030);
  oddPainter.fill(0, 0, 500, 300, 0xE02020);
  auto ownCapturer = tolmira::os::makeX11ScreenCapturer();
  auto own = TolmiraScreenCapture::create(
      {*ownCapturer, *jpeg, *h264, *queue, mainQueue}, [](const tolmira::os::Error&) {},
      [this](Bytes frame) { frames.push_back(std::move(frame)); });
  CaptureSettings settings;
  settings.codec = Codec::h264;
  settings.showCursor = false;
  bool started = false;
  own->configure(settings, [](std::optional<tolmira::os::Error>) {});
  own->start([&](std::optional<tolmira::os::Error> e) {
    EXPECT_FALSE(e);
    mainQueue.post([&started] { started = true; });
  });
  const bool pictured = mainQueue.runUntil([&] { return started && !frames.empty(); });
  own->stop();
  setenv("DISPLAY", server->display().c_str(), 1);
  ASSERT_TRUE(pictured);

  const Bytes& record = frames.back();
  ASSERT_GT(record.size(), 12u);
  const int width = (record[6] << 8) | record[7], height = (record[8] << 8) | record[9];
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 600);
  const Bytes accessUnit(record.begin() + 12, record.end());
  const Bytes pixels = tolmira::testing::decodeWithFfmpeg(accessUnit, "h264");
  ASSERT_EQ(pixels.size(), std::size_t(width) * std::size_t(height) * 4) << "decodes to the size the header gives";
  const std::uint8_t* red = &pixels[(std::size_t(150) * width + 250) * 4];
  EXPECT_NEAR(red[2], 0xE0, 12);
  EXPECT_NEAR(red[1], 0x20, 12);
  EXPECT_NEAR(red[0], 0x20, 12);
  // libyuv makes BT.601 limited-range YCbCr of sRGB pixels, and says so.
  EXPECT_EQ(tolmira::testing::probeWithFfprobe(accessUnit, "h264",
                                               "width,height,color_range,color_space,color_transfer,color_primaries"),
            "width=1000\nheight=600\ncolor_range=tv\ncolor_space=smpte170m\ncolor_transfer=iec61966-2-1\n"
            "color_primaries=bt709\n");
}

TEST_F(CapturePipeline, AServerThatDiesMidCaptureIsReportedAsAStop) {
  tolmira::testing::XvfbServer doomed(640, 480);
  auto ownCapturer = tolmira::os::makeX11ScreenCapturer();
  auto own = TolmiraScreenCapture::create(
      {*ownCapturer, *jpeg, *h264, *queue, mainQueue},
      [this](const tolmira::os::Error& e) { mainQueue.post([this, e] { stops.push_back(e); }); },
      [this](Bytes frame) { frames.push_back(std::move(frame)); });
  CaptureSettings settings;
  settings.codec = Codec::h264;
  bool started = false;
  own->configure(settings, [](std::optional<tolmira::os::Error>) {});
  own->start([&](std::optional<tolmira::os::Error> e) {
    EXPECT_FALSE(e);
    mainQueue.post([&started] { started = true; });
  });
  ASSERT_TRUE(mainQueue.runUntil([&] { return started && !frames.empty(); }));
  doomed.kill();
  ASSERT_TRUE(mainQueue.runUntil([&] { return !stops.empty(); }));
  EXPECT_EQ(stops[0].description, "The connection to the display was lost.");
  own->stop();
  setenv("DISPLAY", server->display().c_str(), 1);
}

}  // namespace
