#pragma once

#include "engine/value.h"

namespace tolmira {

// What the host may do, read from its "permissions" and "requestPermissions" replies.
struct HostPermissions {
  bool screenRecording = false;
  bool accessibility = false;
  // The desktop asked in a share dialog of its own (Wayland's portal).
  bool askedInDialog = false;

  // Missing keys and nulls read as false; a key holding another type throws HostReplyTypeError.
  static HostPermissions fromMap(const engine::ValueMap& map);

  bool operator==(const HostPermissions&) const = default;
};

}  // namespace tolmira
