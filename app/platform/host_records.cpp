#include "app/platform/host_records.h"

#include <string_view>

#include "contract/capability_keys.h"
#include "contract/frames_events.h"
#include "contract/input_event_keys.h"

namespace tolmira {

namespace {

namespace key = contract::input_event;

bool isNumber(const engine::Value* value) { return value && (value->isInt() || value->isDouble()); }

double asNumber(const engine::Value& value) {
  return value.isInt() ? static_cast<double>(value.asInt()) : value.asDouble();
}

}  // namespace

std::optional<PointerPosition> pointerPositionOf(const engine::ValueMap& record) {
  const engine::Value* action = record.find(key::kAction);
  const engine::Value* x = record.find(key::kX);
  const engine::Value* y = record.find(key::kY);
  const bool isPointer = action && action->isString() && std::string_view(action->asString()).starts_with("mouse");
  if (!isPointer || !isNumber(x) || !isNumber(y)) return std::nullopt;
  return PointerPosition{asNumber(*x), asNumber(*y)};
}

engine::ValueMap keyDownRecord(std::int64_t keyCode) {
  return {{key::kAction, key::kKeyDown}, {key::kKeyCode, keyCode}};
}

engine::ValueMap keyUpRecord(std::int64_t keyCode) { return {{key::kAction, key::kKeyUp}, {key::kKeyCode, keyCode}}; }

bool isCaptureStoppedByCustomer(const engine::PlatformError& error) {
  return error.code() == contract::frames::kCaptureUserStopped;
}

bool offersDesktopShortcut(const HostCapabilities& capabilities) {
  return capabilities.platform == contract::capability::kPlatformName;
}

}  // namespace tolmira
