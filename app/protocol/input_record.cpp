#include "app/protocol/input_record.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "app/protocol/json_members.h"
#include "app/protocol/protocol_exception.h"
#include "contract/input_event_keys.h"

namespace tolmira::protocol {
namespace {

namespace keys = contract::input_event;

// Any JSON number, integer or real, as a double.
std::optional<double> finiteNumber(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

bool isFractionValue(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

bool isFraction(const Json* value) {
  const auto number = finiteNumber(value);
  return number && isFractionValue(*number);
}

bool isScrollAmount(const Json* value) {
  const auto number = finiteNumber(value);
  return number && std::fabs(*number) <= keys::kMaxScrollMagnitude;
}

// Absent and null both mean the default.
bool isAbsent(const Json* value) { return value == nullptr || value->is_null(); }

void checkPointer(const Json& payload) {
  if (!isFraction(member(payload, keys::kX)) || !isFraction(member(payload, keys::kY)))
    throw ProtocolException("invalid pointer coordinates");
  const Json* button = member(payload, keys::kButton);
  const bool buttonValid =
      isAbsent(button) || (button->is_string() && (*button == keys::kButtonLeft || *button == keys::kButtonRight ||
                                                   *button == keys::kButtonMiddle));
  const Json* clickCount = member(payload, keys::kClickCount);
  const auto count = isAbsent(clickCount) ? std::nullopt : int64Value(*clickCount);
  const bool countValid =
      isAbsent(clickCount) || (count && *count >= keys::kMinClickCount && *count <= keys::kMaxClickCount);
  if (!buttonValid || !countValid) throw ProtocolException("invalid pointer button or click count");
}

}  // namespace

Json validatedInput(const Json& payload) {
  const std::string* action = stringMember(payload, keys::kAction);
  const std::string_view name = action != nullptr ? std::string_view(*action) : std::string_view();
  if (name == keys::kMouseMove || name == keys::kMouseDown || name == keys::kMouseUp) {
    checkPointer(payload);
  } else if (name == keys::kScroll) {
    if (!isScrollAmount(member(payload, keys::kDx)) || !isScrollAmount(member(payload, keys::kDy)))
      throw ProtocolException("invalid scroll amount");
  } else if (name == keys::kKeyDown || name == keys::kKeyUp) {
    const Json* keyCode = member(payload, keys::kKeyCode);
    const auto code = keyCode != nullptr ? int64Value(*keyCode) : std::nullopt;
    if (!code || *code < keys::kMinKeyCode || *code > keys::kMaxKeyCode) throw ProtocolException("invalid key code");
  } else {
    throw ProtocolException("unsupported input action");
  }
  return payload;
}

void checkCursorPosition(double x, double y) {
  if (!isFractionValue(x) || !isFractionValue(y)) throw ProtocolException("cursor position is invalid");
}

}  // namespace tolmira::protocol
