#pragma once
// The technician's picture settings ("stream.configure"): validated and
// completed with the defaults of the chosen profile. Keys and ranges are the
// host channel's (contract/stream_settings_keys.h), which receives them next.

#include <array>
#include <cstdint>
#include <string>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// Defaults of the six integer settings, per profile, in the order of
// contract::stream_settings::kIntegerRanges.
struct ProfileDefaults {
  const char* profile;
  std::array<std::int64_t, 6> integers;
};
inline constexpr std::array<ProfileDefaults, 3> kProfileDefaults{{
    {"fast", {1440, 900, 60, 4, 65, 3}},
    {"balanced", {1920, 1200, 30, 7, 80, 3}},
    {"sharp", {2880, 1800, 30, 12, 90, 3}},
}};

struct StreamSettings {
  std::string codec;                 // "jpeg" or "h264"
  std::int64_t frameIntervalMicros;  // ceil(1000000 / fps)
  // The whole payload with the seven tunable members holding their effective
  // values; members that were missing are appended in table order.
  Json effective;
};

// Fails with ProtocolException "invalid picture settings" when a member is
// missing, of the wrong type or out of range.
StreamSettings readStreamSettings(const Json& payload);

}  // namespace tolmira::protocol
