#include <libyuv/convert.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
#include <x264.h>
}

#include "os/codecs/vfr_rate_control.h"
#include "os/h264_compression.h"

namespace tolmira::os {
namespace {

constexpr std::size_t kLengthPrefix = 4;

// One picture in x264's layout (I420), padded to even sizes.
struct Frame {
  int width = 0;   // padded
  int height = 0;  // padded
  std::vector<std::uint8_t> pixels;
  std::int64_t pts = 0;
  std::uint8_t* y() { return pixels.data(); }
  std::uint8_t* u() { return pixels.data() + std::size_t(width) * height; }
  std::uint8_t* v() { return u() + std::size_t(width / 2) * (height / 2); }
};

// Shared by the session and its encoder thread, which may outlive the session
// object when the session is ended from its own output callback.
struct Core {
  x264_t* encoder = nullptr;
  FormatDescription format;
  CompressionSession::Output output;
  int width = 0;  // as asked; the frames are padded to even sizes
  int height = 0;
  std::unique_ptr<VfrRateControl> rate;  // encoder thread only

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::unique_ptr<Frame>> spare;
  std::unique_ptr<Frame> pending;  // the newest picture waiting for the encoder
  bool encoding = false;
  bool closing = false;
  std::int64_t lastPts = INT64_MIN;

  ~Core() {
    if (encoder) x264_encoder_close(encoder);
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return closing || pending; });
      if (closing) break;
      std::unique_ptr<Frame> frame = std::move(pending);
      encoding = true;
      lock.unlock();
      encode(*frame);
      lock.lock();
      spare.push_back(std::move(frame));
      encoding = false;
      changed.notify_all();
    }
  }

  void encode(Frame& frame) {
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = frame.y();
    in.img.plane[1] = frame.u();
    in.img.plane[2] = frame.v();
    in.img.i_stride[0] = frame.width;
    in.img.i_stride[1] = frame.width / 2;
    in.img.i_stride[2] = frame.width / 2;
    in.i_pts = frame.pts;
    in.i_qpplus1 = rate->quantiserFor(frame.pts) + 1;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = x264_encoder_encode(encoder, &nals, &count, &in, &out);
    if (bytes <= 0 || count <= 0) {
      output(bytes < 0 ? bytes : 0, nullptr);
      return;
    }
    rate->pictureCost(bytes);
    EncodedSample sample;
    sample.data.emplace();
    sample.data->reserve(std::size_t(bytes));
    for (int i = 0; i < count; ++i)
      sample.data->insert(sample.data->end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    sample.format = format;
    sample.attachments.push_back({AttachmentValue(out.b_keyframe == 0)});
    output(0, &sample);
  }
};

class X264Session final : public CompressionSession {
 public:
  explicit X264Session(std::shared_ptr<Core> core) : core_(std::move(core)) {
    thread_ = std::thread([core = core_] { core->run(); });
    workerId_ = thread_.get_id();
    pthread_setname_np(thread_.native_handle(), "tolmira-x264");
  }
  ~X264Session() override { invalidate(); }

  void encodeFrame(const Picture& picture, std::int64_t presentationMicros) override {
    // A picture of another size cannot go into this stream; it is dropped.
    if (!picture.data || picture.width != core_->width || picture.height != core_->height) return;
    std::unique_ptr<Frame> frame = takeSpare();
    if (!frame) return;
    convert(picture, *frame);
    std::unique_lock lock(core_->mutex);
    frame->pts = std::max(presentationMicros, core_->lastPts + 1);
    core_->lastPts = frame->pts;
    // Real time: a picture still waiting is replaced by the newer one.
    std::unique_ptr<Frame> dropped = std::exchange(core_->pending, std::move(frame));
    if (dropped) core_->spare.push_back(std::move(dropped));
    core_->changed.notify_all();
  }

  void completeFrames() override {
    if (workerId_ == std::this_thread::get_id()) return;
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [this] { return core_->closing || (!core_->pending && !core_->encoding); });
  }

  void invalidate() override {
    // The first call ends the thread: joined from any other thread, let go
    // of from the thread itself (its output may end the session). A call from
    // the output while another thread is ending the session returns at once.
    const bool onWorker = workerId_ == std::this_thread::get_id();
    std::unique_lock guard(threadMutex_, std::defer_lock);
    if (onWorker) {
      if (!guard.try_lock()) return;
    } else {
      guard.lock();
    }
    if (ended_) return;
    ended_ = true;
    {
      std::lock_guard lock(core_->mutex);
      core_->closing = true;
    }
    core_->changed.notify_all();
    if (onWorker) {
      thread_.detach();  // the thread keeps the core and ends after this call
    } else {
      thread_.join();
    }
  }

 private:
  std::unique_ptr<Frame> takeSpare() {
    std::lock_guard lock(core_->mutex);
    if (core_->closing) return nullptr;
    if (core_->spare.empty()) {
      auto frame = std::make_unique<Frame>();
      frame->width = (core_->width + 1) & ~1;
      frame->height = (core_->height + 1) & ~1;
      frame->pixels.resize(std::size_t(frame->width) * frame->height * 3 / 2);
      return frame;
    }
    std::unique_ptr<Frame> frame = std::move(core_->spare.front());
    core_->spare.pop_front();
    return frame;
  }

  // BGRA to I420; an odd last column or row is repeated into the padding.
  void convert(const Picture& picture, Frame& frame) {
    libyuv::ARGBToI420(picture.data, picture.stride, frame.y(), frame.width, frame.u(), frame.width / 2, frame.v(),
                       frame.width / 2, picture.width, picture.height);
    if (frame.width != picture.width) {
      for (int row = 0; row < picture.height; ++row) {
        std::uint8_t* line = frame.y() + std::size_t(row) * frame.width;
        line[picture.width] = line[picture.width - 1];
      }
    }
    if (frame.height != picture.height) {
      std::memcpy(frame.y() + std::size_t(picture.height) * frame.width,
                  frame.y() + std::size_t(picture.height - 1) * frame.width, std::size_t(frame.width));
    }
  }

  std::shared_ptr<Core> core_;
  std::thread thread_;
  std::thread::id workerId_;
  std::mutex threadMutex_;  // guards thread_ and ended_ while the session ends
  bool ended_ = false;
};

std::vector<std::uint8_t> withoutLengthPrefix(const x264_nal_t& nal) {
  if (nal.i_payload <= int(kLengthPrefix)) return {};
  return {nal.p_payload + kLengthPrefix, nal.p_payload + nal.i_payload};
}

class X264SessionFactory final : public CompressionSessionFactory {
 public:
  std::variant<std::unique_ptr<CompressionSession>, int> create(const CompressionSettings& settings,
                                                                CompressionSession::Output output) override {
    if (settings.width < 1 || settings.height < 1 || settings.width > 16384 || settings.height > 16384 ||
        settings.expectedFrameRate < 1 || settings.averageBitRate < 1000) {
      return -50;  // a parameter the encoder cannot take
    }
    x264_param_t p;
    if (x264_param_default_preset(&p, "ultrafast", "zerolatency") < 0) return -1;
    p.i_log_level = X264_LOG_NONE;
    p.i_csp = X264_CSP_I420;
    // 4:2:0 pictures have even sizes, and H.264 crops only in steps of two:
    // an odd picture is encoded one pixel larger, its edge repeated.
    p.i_width = (settings.width + 1) & ~1;
    p.i_height = (settings.height + 1) & ~1;
    p.i_threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    p.b_sliced_threads = 1;
    p.i_bframe = 0;
    p.i_keyint_max = settings.allowTemporalCompression ? std::max(1, settings.maxKeyFrameInterval) : 1;
    p.i_keyint_min = 1;
    p.i_fps_num = std::uint32_t(settings.expectedFrameRate);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 1'000'000;
    // The bit rate is spent over real time by our own rate control, one
    // quantiser per picture: x264's variable-rate mode would hold every
    // picture back until the next one arrives, and a still screen sends none.
    // (x264 honours a forced quantiser in its constant-quality mode; in its
    // constant-quantiser mode it stays near the constant.)
    p.b_vfr_input = 0;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = float(VfrRateControl::kStartQp);
    // Say in the stream what the pictures are, so a decoder turns them back
    // into the right colours: screen pixels are sRGB (BT.709 primaries, the
    // sRGB transfer curve), and libyuv's ARGBToI420 makes BT.601 limited-range
    // YCbCr of them.
    p.vui.i_colorprim = 1;   // BT.709
    p.vui.i_transfer = 13;   // IEC 61966-2-1 (sRGB)
    p.vui.i_colmatrix = 6;   // SMPTE 170M (BT.601)
    p.vui.b_fullrange = 0;   // 16-235
    p.b_repeat_headers = 0;  // the parameter sets go in the format description
    p.b_annexb = 0;          // NAL units with 4-byte lengths
    if (x264_param_apply_profile(&p, "main") < 0) return -1;

    auto core = std::make_shared<Core>();
    core->encoder = x264_encoder_open(&p);
    if (!core->encoder) return -1;
    core->width = settings.width;
    core->height = settings.height;
    core->rate = std::make_unique<VfrRateControl>(settings.averageBitRate, settings.expectedFrameRate);
    core->output = std::move(output);
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(core->encoder, &nals, &count) < 0) return -1;
    std::vector<std::uint8_t> sps, pps;
    for (int i = 0; i < count; ++i) {
      if (nals[i].i_type == NAL_SPS) sps = withoutLengthPrefix(nals[i]);
      if (nals[i].i_type == NAL_PPS) pps = withoutLengthPrefix(nals[i]);
    }
    if (sps.empty() || pps.empty()) return -1;
    core->format.parameterSets = {std::move(sps), std::move(pps)};
    return std::unique_ptr<CompressionSession>(std::make_unique<X264Session>(std::move(core)));
  }
};

}  // namespace

std::unique_ptr<CompressionSessionFactory> makeX264SessionFactory() { return std::make_unique<X264SessionFactory>(); }

}  // namespace tolmira::os
