#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

#include "os/jpeg_encoder.h"

namespace tolmira::os {
namespace {

class TurboJpegEncoder final : public JpegEncoder {
 public:
  TurboJpegEncoder() : handle_(tjInitCompress()) {}
  ~TurboJpegEncoder() override {
    if (handle_) tjDestroy(handle_);
    tjFree(buffer_);
  }
  TurboJpegEncoder(const TurboJpegEncoder&) = delete;
  TurboJpegEncoder& operator=(const TurboJpegEncoder&) = delete;

  std::optional<std::vector<std::uint8_t>> encode(const Picture& picture, double quality) override {
    if (!handle_ || !picture.data || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    const int percent = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    // One output buffer, kept at the largest size a picture of this size can
    // need: a fresh multi-megabyte buffer per picture costs more in page
    // faults than the encoding itself.
    const unsigned long capacity = tjBufSize(picture.width, picture.height, TJSAMP_420);
    if (capacity == static_cast<unsigned long>(-1)) return std::nullopt;
    if (capacity > capacity_) {
      tjFree(buffer_);
      buffer_ = tjAlloc(int(capacity));
      capacity_ = buffer_ ? capacity : 0;
      if (!buffer_) return std::nullopt;
    }
    unsigned char* jpeg = buffer_;
    unsigned long size = capacity_;
    // 4:2:0 and the fast integer transform, as a screen stream wants.
    const int status = tjCompress2(handle_, picture.data, picture.width, picture.stride, picture.height, TJPF_BGRX,
                                   &jpeg, &size, TJSAMP_420, percent, TJFLAG_FASTDCT | TJFLAG_NOREALLOC);
    if (status != 0 || size == 0) return std::nullopt;
    return std::vector<std::uint8_t>(jpeg, jpeg + size);
  }

 private:
  tjhandle handle_;
  unsigned char* buffer_ = nullptr;
  unsigned long capacity_ = 0;
};

}  // namespace

std::unique_ptr<JpegEncoder> makeTurboJpegEncoder() { return std::make_unique<TurboJpegEncoder>(); }

}  // namespace tolmira::os
