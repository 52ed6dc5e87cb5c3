#include "app/services/relay_client/stream_settings.h"

#include <array>
#include <optional>
#include <string_view>

#include "app/protocol/protocol_exception.h"

namespace tolmira {
namespace {

using protocol::Json;

enum Profile { kFast, kBalanced, kSharp };

struct NumericMember {
  const char* key;
  std::int64_t minimum;
  std::int64_t maximum;
  std::array<std::int64_t, 3> defaults;  // fast, balanced, sharp
};

// In the order the members are checked and appended.
constexpr std::array<NumericMember, 6> kNumericMembers{{
    {"max_width", 640, 4096, {1440, 1920, 2880}},
    {"max_height", 480, 2304, {900, 1200, 1800}},
    {"fps", 5, 60, {60, 30, 30}},
    {"bitrate_mbps", 1, 20, {4, 7, 12}},
    {"jpeg_quality", 40, 95, {65, 80, 90}},
    {"queue_depth", 1, 8, {3, 3, 3}},
}};

[[noreturn]] void invalid() { throw protocol::ProtocolException("invalid picture settings"); }

const Json* member(const Json& payload, std::string_view key) {
  const auto found = payload.find(key);
  return found == payload.end() || found->is_null() ? nullptr : &*found;
}

// A JSON integer (no fraction, 30.0 is not one) within [minimum, maximum].
std::optional<std::int64_t> integerIn(const Json& value, std::int64_t minimum, std::int64_t maximum) {
  std::int64_t number;
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(maximum)) return std::nullopt;
    number = static_cast<std::int64_t>(raw);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  if (number < minimum || number > maximum) return std::nullopt;
  return number;
}

}  // namespace

StreamSettings readStreamSettings(const Json& payload) {
  const Json* profile = member(payload, "profile");
  if (profile == nullptr || !profile->is_string()) invalid();
  const auto& profileName = profile->get_ref<const Json::string_t&>();
  if (profileName != "fast" && profileName != "balanced" && profileName != "sharp") invalid();
  const Profile column = profileName == "fast" ? kFast : profileName == "sharp" ? kSharp : kBalanced;

  const Json* showCursor = member(payload, "show_cursor");
  if (showCursor == nullptr || !showCursor->is_boolean()) invalid();

  const Json* codecMember = member(payload, "codec");
  const std::string codec = codecMember == nullptr     ? "jpeg"
                            : codecMember->is_string() ? codecMember->get<std::string>()
                                                       : "";
  if (codec != "jpeg" && codec != "h264") invalid();

  StreamSettings settings{codec, 0, payload};
  settings.effective["codec"] = codec;
  for (const NumericMember& numeric : kNumericMembers) {
    const Json* given = member(payload, numeric.key);
    std::int64_t value = numeric.defaults[column];
    if (given != nullptr) {
      const auto checked = integerIn(*given, numeric.minimum, numeric.maximum);
      if (!checked) invalid();
      value = *checked;
    }
    settings.effective[numeric.key] = value;
    if (std::string_view(numeric.key) == "fps") settings.frameIntervalMicros = (1000000 + value - 1) / value;
  }
  return settings;
}

}  // namespace tolmira
