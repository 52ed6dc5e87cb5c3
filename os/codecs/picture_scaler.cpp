#include "os/codecs/picture_scaler.h"

#include <libyuv/scale_argb.h>

#include <algorithm>

namespace tolmira::os {

Picture scalePicture(const Picture& source, PictureSize size, std::vector<std::uint8_t>& buffer) {
  if (size.width == source.width && size.height == source.height) return source;
  buffer.resize(std::size_t(size.width) * std::size_t(size.height) * 4);
  libyuv::ARGBScale(source.data, source.stride, source.width, source.height, buffer.data(), size.width * 4, size.width,
                    size.height, libyuv::kFilterBox);
  return {buffer.data(), size.width, size.height, size.width * 4};
}

namespace {

PictureSize fittedSize(PictureSize grabbed, PictureSize configuredFor, const StreamConfiguration& c) {
  if (c.maxWidth > 0 && c.maxHeight > 0) return fitPicture(grabbed.width, grabbed.height, c.maxWidth, c.maxHeight);
  if (grabbed == configuredFor) return {std::min(c.width, grabbed.width), std::min(c.height, grabbed.height)};
  return fitPicture(grabbed.width, grabbed.height, c.width, c.height);
}

}  // namespace

PictureSize streamPictureSize(PictureSize grabbed, PictureSize configuredFor,
                              const StreamConfiguration& configuration) {
  const PictureSize fitted = fittedSize(grabbed, configuredFor, configuration);
  return configuration.evenSize ? evenPicture(fitted) : fitted;
}

Picture fitToStream(const Picture& grabbed, PictureSize configuredFor, const StreamConfiguration& configuration,
                    std::vector<std::uint8_t>& buffer) {
  const PictureSize whole{grabbed.width, grabbed.height};
  const PictureSize size = streamPictureSize(whole, configuredFor, configuration);
  if (size == whole) return grabbed;
  if (fittedSize(whole, configuredFor, configuration) == whole && size.width <= whole.width &&
      size.height <= whole.height) {
    return {grabbed.data, size.width, size.height, grabbed.stride};
  }
  return scalePicture(grabbed, size, buffer);
}

}  // namespace tolmira::os
