#include "os/wayland/pipewire_reader.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace tolmira::os::wayland {
namespace {

// The most damage areas a buffer's metadata can list.
constexpr std::uint32_t kMaxDamageAreas = 16;

std::optional<PixelLayout> layoutOf(spa_video_format format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
      return PixelLayout::bgrx;
    case SPA_VIDEO_FORMAT_BGRA:
      return PixelLayout::bgra;
    case SPA_VIDEO_FORMAT_RGBx:
      return PixelLayout::rgbx;
    case SPA_VIDEO_FORMAT_RGBA:
      return PixelLayout::rgba;
    case SPA_VIDEO_FORMAT_xRGB:
      return PixelLayout::xrgb;
    case SPA_VIDEO_FORMAT_ARGB:
      return PixelLayout::argb;
    case SPA_VIDEO_FORMAT_xBGR:
      return PixelLayout::xbgr;
    case SPA_VIDEO_FORMAT_ABGR:
      return PixelLayout::abgr;
    default:
      return std::nullopt;
  }
}

class Reader final : public PipeWireReader {
 public:
  Reader(PictureMailbox& mailbox, OnEnd onEnd) : mailbox_(mailbox), onEnd_(std::move(onEnd)) {}

  ~Reader() override {
    if (!loop_) return;
    pw_thread_loop_lock(loop_);
    closing_ = true;
    if (stream_) pw_stream_destroy(stream_);
    if (core_) pw_core_disconnect(core_);
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
  }

  std::optional<std::string> open(int remoteFd, std::uint32_t node) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    loop_ = pw_thread_loop_new("tolmira-pipewire", nullptr);
    if (!loop_) return "PipeWire's thread could not be made";
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_) return "PipeWire could not be set up";
    if (pw_thread_loop_start(loop_) < 0) return "PipeWire's thread could not start";

    pw_thread_loop_lock(loop_);
    std::optional<std::string> failure = connect(remoteFd, node);
    pw_thread_loop_unlock(loop_);
    return failure;
  }

 private:
  // With PipeWire's thread locked.
  std::optional<std::string> connect(int remoteFd, std::uint32_t node) {
    if (remoteFd >= 0) {
      const int own = fcntl(remoteFd, F_DUPFD_CLOEXEC, 3);
      if (own < 0) return "the PipeWire socket could not be copied";
      core_ = pw_context_connect_fd(context_, own, nullptr, 0);  // takes the copy, also on failure
    } else {
      core_ = pw_context_connect(context_, nullptr, 0);
    }
    if (!core_) return "PipeWire is not running";
    static const pw_core_events coreEvents = [] {
      pw_core_events events{};
      events.version = PW_VERSION_CORE_EVENTS;
      events.error = [](void* data, std::uint32_t id, int, int, const char* message) {
        if (id == PW_ID_CORE) static_cast<Reader*>(data)->end(std::string("PipeWire failed: ") + message);
      };
      return events;
    }();
    pw_core_add_listener(core_, &coreListener_, &coreEvents, this);

    stream_ = pw_stream_new(core_, "Tolmira Support screen",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream_) return "the PipeWire stream could not be made";
    static const pw_stream_events streamEvents = [] {
      pw_stream_events events{};
      events.version = PW_VERSION_STREAM_EVENTS;
      events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
        static_cast<Reader*>(data)->stateChanged(state, error);
      };
      events.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
        static_cast<Reader*>(data)->paramChanged(id, param);
      };
      events.process = [](void* data) { static_cast<Reader*>(data)->process(); };
      return events;
    }();
    pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);

    std::array<std::uint8_t, 1024> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), std::uint32_t(buffer.size()));
    spa_rectangle size = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1),
                  maxSize = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate = SPA_FRACTION(30, 1), minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1);
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,      //
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),      //
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),  //
        SPA_FORMAT_VIDEO_format,                                     //
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                               SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),  //
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
    const spa_pod* params[] = {format};
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, node, flags, params, 1) < 0) {
      return "the PipeWire stream could not connect";
    }
    return std::nullopt;
  }

  void stateChanged(pw_stream_state state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR) return end(std::string("the screen stream failed: ") + (error ? error : ""));
    if (state == PW_STREAM_STATE_STREAMING) streamed_ = true;
    // Unconnected after it streamed: the compositor ended the cast.
    if (state == PW_STREAM_STATE_UNCONNECTED && streamed_) end("the desktop ended the screen stream");
  }

  void paramChanged(std::uint32_t id, const spa_pod* param) {
    if (id != SPA_PARAM_Format || !param) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return end("the screen stream's format cannot be read");
    layout_ = layoutOf(info.format);
    size_ = info.size;
    if (!layout_) return end("the screen stream's pixel format is not supported");

    // Shared memory only (mapped for us), and the metadata that says which
    // buffers are new and what changed in them.
    std::array<std::uint8_t, 1024> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), std::uint32_t(buffer.size()));
    const int dataTypes = (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,  //
                                   SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(dataTypes)));
    params[1] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,  //
                                   SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),     //
                                   SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,  //
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(int(sizeof(spa_meta_region) * kMaxDamageAreas), int(sizeof(spa_meta_region)),
                                 int(sizeof(spa_meta_region) * kMaxDamageAreas))));
    pw_stream_update_params(stream_, params, 3);
  }

  // A new buffer: the newest one goes to the mailbox, older ones back at once.
  void process() {
    pw_buffer* newest = nullptr;
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream_)) {
      if (newest) pw_stream_queue_buffer(stream_, newest);
      newest = b;
    }
    if (!newest) return;
    take(*newest->buffer);
    pw_stream_queue_buffer(stream_, newest);
  }

  void take(spa_buffer& buffer) {
    if (!layout_ || buffer.n_datas < 1) return;
    if (const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
      if (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) return;
    }
    const spa_data& data = buffer.datas[0];
    // No data: a buffer that only moves the pointer or says nothing changed.
    if (!data.data || !data.chunk || data.chunk->size == 0 || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
    const int stride = data.chunk->stride;
    const std::uint64_t offset = data.chunk->offset % std::max<std::uint32_t>(data.maxsize, 1);
    const std::uint64_t available = data.maxsize - offset;
    const int width = int(size_.width), height = int(size_.height);
    if (width <= 0 || height <= 0 || stride < width * 4 || std::uint64_t(stride) * std::uint64_t(height) > available) {
      return;
    }

    std::vector<PixelRect>& damage = damage_;
    damage.clear();
    if (spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage)) {
      spa_meta_region* region;
      spa_meta_for_each(region, meta) {
        if (!spa_meta_region_is_valid(region)) break;
        damage.push_back({region->region.position.x, region->region.position.y, int(region->region.size.width),
                          int(region->region.size.height)});
      }
    }
    const SourcePicture picture{static_cast<const std::uint8_t*>(data.data) + offset, width, height, stride, *layout_};
    mailbox_.put(picture, damage);
  }

  void end(const std::string& reason) {
    if (closing_ || ended_.exchange(true)) return;
    onEnd_(reason);
  }

  PictureMailbox& mailbox_;
  OnEnd onEnd_;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook coreListener_{};
  spa_hook streamListener_{};
  // On PipeWire's thread.
  std::optional<PixelLayout> layout_;
  spa_rectangle size_{};
  std::vector<PixelRect> damage_;
  bool streamed_ = false;
  bool closing_ = false;
  std::atomic<bool> ended_{false};
};

}  // namespace

std::variant<std::unique_ptr<PipeWireReader>, std::string> PipeWireReader::open(int remoteFd, std::uint32_t node,
                                                                                PictureMailbox& mailbox, OnEnd onEnd) {
  auto reader = std::make_unique<Reader>(mailbox, std::move(onEnd));
  if (std::optional<std::string> failure = reader->open(remoteFd, node)) return *failure;
  return std::unique_ptr<PipeWireReader>(std::move(reader));
}

}  // namespace tolmira::os::wayland
