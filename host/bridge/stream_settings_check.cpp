#include "host/bridge/stream_settings_check.h"

#include <string_view>

#include "contract/stream_settings_keys.h"

namespace tolmira::host {
namespace {

namespace keys = contract::stream_settings;

bool isOneOf(const engine::Value* value, std::initializer_list<std::string_view> allowed) {
  if (!value || !value->isString()) return false;
  for (std::string_view name : allowed) {
    if (value->asString() == name) return true;
  }
  return false;
}

const keys::IntegerRange* rangeOf(std::string_view key) {
  for (const keys::IntegerRange& range : keys::kIntegerRanges) {
    if (key == range.key) return &range;
  }
  return nullptr;
}

bool valid(std::string_view key, const engine::Value* value) {
  if (key == keys::kProfile) return isOneOf(value, {keys::kProfileFast, keys::kProfileBalanced, keys::kProfileSharp});
  if (key == keys::kShowCursor) return value && value->isBool();
  if (key == keys::kCodec) return isOneOf(value, {keys::kCodecJpeg, keys::kCodecH264});
  const keys::IntegerRange* range = rangeOf(key);
  return range && value && value->isInt() && range->contains(value->asInt());
}

int integer(const engine::ValueMap& map, const char* key) { return static_cast<int>(map.find(key)->asInt()); }

}  // namespace

std::optional<CaptureSettings> readStreamSettings(const engine::Value& arguments) {
  if (!arguments.isMap()) return std::nullopt;
  const engine::ValueMap& map = arguments.asMap();
  for (const char* key : keys::kKeysInCheckOrder) {
    if (!valid(key, map.find(key))) return std::nullopt;
  }
  CaptureSettings settings;
  settings.showCursor = map.find(keys::kShowCursor)->asBool();
  settings.codec = map.find(keys::kCodec)->asString() == keys::kCodecH264 ? Codec::h264 : Codec::jpeg;
  settings.maxWidth = integer(map, keys::kMaxWidth);
  settings.maxHeight = integer(map, keys::kMaxHeight);
  settings.fps = integer(map, keys::kFps);
  settings.bitrateMbps = integer(map, keys::kBitrateMbps);
  settings.jpegQuality = integer(map, keys::kJpegQuality);
  settings.queueDepth = integer(map, keys::kQueueDepth);
  return settings;
}

}  // namespace tolmira::host
