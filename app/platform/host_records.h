#pragma once
// The host's input records and capture failures as the session reads and
// makes them, so the session never spells the host's keys itself.

#include <cstdint>
#include <optional>

#include "app/platform/host_capabilities.h"
#include "engine/channels/channel_errors.h"
#include "engine/value.h"

namespace tolmira {

// Where an applied pointer record put the pointer, as fractions of the display.
struct PointerPosition {
  double x = 0;
  double y = 0;
};

// The position of a pointer record with numeric coordinates; nothing for
// any other record.
std::optional<PointerPosition> pointerPositionOf(const engine::ValueMap& record);

// One key going down or coming up, by its macOS virtual key code.
engine::ValueMap keyDownRecord(std::int64_t keyCode);
engine::ValueMap keyUpRecord(std::int64_t keyCode);

// The customer ended sharing with the system's own controls.
bool isCaptureStoppedByCustomer(const engine::PlatformError& error);

// The host runs on this desktop and can place a shortcut on it.
bool offersDesktopShortcut(const HostCapabilities& capabilities);

}  // namespace tolmira
