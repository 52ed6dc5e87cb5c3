#include "app/protocol/stream_settings.h"

#include <string_view>

#include "app/protocol/json_members.h"
#include "app/protocol/protocol_exception.h"
#include "contract/stream_settings_keys.h"

namespace tolmira::protocol {
namespace {

namespace keys = contract::stream_settings;

static_assert(kProfileDefaults.size() == 3 &&
              std::tuple_size_v<decltype(ProfileDefaults::integers)> == keys::kIntegerRanges.size());

[[noreturn]] void invalid() { throw ProtocolException("invalid picture settings"); }

// A member that is absent or null takes its default.
const Json* given(const Json& payload, std::string_view key) {
  const Json* value = member(payload, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// "fast" and "sharp" have columns of their own; anything else reads the
// "balanced" one (and fails the profile check right after).
const ProfileDefaults& defaultsFor(std::string_view profile) {
  for (const ProfileDefaults& defaults : kProfileDefaults)
    if (profile == defaults.profile) return defaults;
  return kProfileDefaults[1];
}

}  // namespace

StreamSettings readStreamSettings(const Json& payload) {
  const Json* profile = given(payload, keys::kProfile);
  const std::string_view profileName =
      profile != nullptr && profile->is_string() ? std::string_view(profile->get_ref<const std::string&>()) : "";
  if (profileName != keys::kProfileFast && profileName != keys::kProfileBalanced && profileName != keys::kProfileSharp)
    invalid();
  const ProfileDefaults& defaults = defaultsFor(profileName);

  const Json* showCursor = given(payload, keys::kShowCursor);
  if (showCursor == nullptr || !showCursor->is_boolean()) invalid();

  const Json* codecMember = given(payload, keys::kCodec);
  const std::string codec = codecMember == nullptr     ? keys::kCodecJpeg
                            : codecMember->is_string() ? codecMember->get<std::string>()
                                                       : "";
  if (codec != keys::kCodecJpeg && codec != keys::kCodecH264) invalid();

  StreamSettings settings{codec, 0, payload};
  settings.effective[keys::kCodec] = codec;
  for (std::size_t i = 0; i < keys::kIntegerRanges.size(); ++i) {
    const keys::IntegerRange& range = keys::kIntegerRanges[i];
    std::int64_t value = defaults.integers[i];
    if (const Json* member = given(payload, range.key)) {
      const auto number = int64Value(*member);
      if (!number || !range.contains(*number)) invalid();
      value = *number;
    }
    settings.effective[range.key] = value;
    if (std::string_view(range.key) == keys::kFps) settings.frameIntervalMicros = (1000000 + value - 1) / value;
  }
  return settings;
}

}  // namespace tolmira::protocol
