#pragma once
// A wl_buffer in shared memory (an anonymous memory file) that the
// compositor copies pictures into and we read them from.

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolmira::os::wlroots {

// The mapped memory; whoever reads a picture keeps it alive, so the wl_buffer
// may go (and the connection close) while a picture is still being read.
class ShmMemory {
 public:
  ShmMemory(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ~ShmMemory();
  ShmMemory(const ShmMemory&) = delete;
  ShmMemory& operator=(const ShmMemory&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

class ShmBuffer {
 public:
  // Nothing when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height, int stride, std::uint32_t format);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  bool fits(int width, int height, int stride, std::uint32_t format) const {
    return width == width_ && height == height_ && stride == stride_ && format == format_;
  }
  wl_buffer* buffer() const { return buffer_; }
  const std::shared_ptr<const ShmMemory>& memory() const { return memory_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  std::uint32_t format() const { return format_; }

 private:
  ShmBuffer() = default;
  wl_buffer* buffer_ = nullptr;
  std::shared_ptr<const ShmMemory> memory_;
  int width_ = 0, height_ = 0, stride_ = 0;
  std::uint32_t format_ = 0;
};

}  // namespace tolmira::os::wlroots
