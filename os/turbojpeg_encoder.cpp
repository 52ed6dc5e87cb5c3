#include <turbojpeg.h>

#include <cmath>

#include "os/jpeg_encoder.h"

namespace tolmira::os {
namespace {

class TurboJpegEncoder final : public JpegEncoder {
 public:
  TurboJpegEncoder() : handle_(tjInitCompress()) {}
  ~TurboJpegEncoder() override {
    if (handle_) tjDestroy(handle_);
  }
  TurboJpegEncoder(const TurboJpegEncoder&) = delete;
  TurboJpegEncoder& operator=(const TurboJpegEncoder&) = delete;

  std::optional<std::vector<std::uint8_t>> encode(const Picture& picture, double quality) override {
    if (!handle_ || !picture.data || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    const int percent = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // 4:2:0 and the fast integer transform, as a screen stream wants.
    const int status = tjCompress2(handle_, picture.data, picture.width, picture.stride, picture.height, TJPF_BGRX,
                                   &jpeg, &size, TJSAMP_420, percent, TJFLAG_FASTDCT);
    std::optional<std::vector<std::uint8_t>> result;
    if (status == 0 && jpeg && size > 0) result.emplace(jpeg, jpeg + size);
    tjFree(jpeg);
    return result;
  }

 private:
  tjhandle handle_;
};

}  // namespace

std::unique_ptr<JpegEncoder> makeTurboJpegEncoder() { return std::make_unique<TurboJpegEncoder>(); }

}  // namespace tolmira::os
