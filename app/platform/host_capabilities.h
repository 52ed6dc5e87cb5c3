#pragma once

#include <string>

#include "engine/value.h"

namespace tolmira {

// What the host offers, read from its "capabilities" reply. A default record
// is what a host that reports nothing gets.
struct HostCapabilities {
  std::string platform = "unknown";
  std::string deviceName = "Unknown computer";
  bool screenShare = false;
  bool remoteControl = false;
  bool unattended = false;  // this run is the authorized unattended agent
  std::string unattendedName;

  // Missing keys and nulls take the defaults; other keys are ignored; a key
  // holding another type throws HostReplyTypeError.
  static HostCapabilities fromMap(const engine::ValueMap& map);

  bool operator==(const HostCapabilities&) const = default;
};

}  // namespace tolmira
