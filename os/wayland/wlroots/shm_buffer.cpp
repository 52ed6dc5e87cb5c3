#include "os/wayland/wlroots/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tolmira::os::wlroots {

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height, int stride, std::uint32_t format) {
  if (!shm || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  const std::size_t size = std::size_t(stride) * std::size_t(height);
  const int fd = memfd_create("tolmira-screencopy", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(size)) != 0) {
    close(fd);
    return nullptr;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<ShmBuffer> buffer(new ShmBuffer);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
  buffer->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  // The buffer keeps the memory; the pool and our descriptor are not needed.
  wl_shm_pool_destroy(pool);
  close(fd);
  buffer->memory_ = std::make_shared<ShmMemory>(static_cast<std::uint8_t*>(data), size);
  buffer->width_ = width;
  buffer->height_ = height;
  buffer->stride_ = stride;
  buffer->format_ = format;
  return buffer;
}

ShmMemory::~ShmMemory() { munmap(data_, size_); }

ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
}

}  // namespace tolmira::os::wlroots
