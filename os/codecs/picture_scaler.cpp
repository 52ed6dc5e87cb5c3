#include "os/codecs/picture_scaler.h"

#include <libyuv/scale_argb.h>

namespace tolmira::os {

Picture scalePicture(const Picture& source, PictureSize size, std::vector<std::uint8_t>& buffer) {
  if (size.width == source.width && size.height == source.height) return source;
  buffer.resize(std::size_t(size.width) * std::size_t(size.height) * 4);
  libyuv::ARGBScale(source.data, source.stride, source.width, source.height, buffer.data(), size.width * 4, size.width,
                    size.height, libyuv::kFilterBox);
  return {buffer.data(), size.width, size.height, size.width * 4};
}

}  // namespace tolmira::os
