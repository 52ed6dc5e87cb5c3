#pragma once
// Reads the argument of "configureStream": all nine settings must be there,
// of the right type and in range, checked in a fixed order.

#include <optional>

#include "engine/value.h"
#include "host/capture/capture_settings.h"

namespace tolmira::host {

// The settings to hand to the capture ("profile" is checked, then left out),
// or nothing when any setting is missing or invalid.
std::optional<CaptureSettings> readStreamSettings(const engine::Value& arguments);

}  // namespace tolmira::host
