#pragma once
// The relay client's only report to the support session.

#include <optional>
#include <string>

#include "engine/value.h"

namespace tolmira {

enum class RelayEventType {
  technicianConnected,
  technicianDisconnected,
  chat,
  status,
  streamSettings,
  input,
  clipboardRead,
  clipboardWrite,
  file,
  relayDisconnected,
};

struct RelayEvent {
  RelayEventType type;
  std::optional<std::string> text;
  std::optional<engine::ValueMap> data;
};

}  // namespace tolmira
