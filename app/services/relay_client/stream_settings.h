#pragma once
// The technician's picture settings ("stream.configure"): validated and
// completed with the defaults of the chosen profile.

#include <cstdint>
#include <string>

#include "app/protocol/json.h"

namespace tolmira {

struct StreamSettings {
  std::string codec;                 // "jpeg" or "h264"
  std::int64_t frameIntervalMicros;  // ceil(1000000 / fps)
  // The whole payload with the seven tunable members holding their effective
  // values; members that were missing are appended in table order.
  protocol::Json effective;
};

// Fails with ProtocolException "invalid picture settings" when a member is
// missing, of the wrong type or out of range.
StreamSettings readStreamSettings(const protocol::Json& payload);

}  // namespace tolmira
