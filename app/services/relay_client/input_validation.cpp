#include "app/services/relay_client/input_validation.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "app/protocol/protocol_exception.h"

namespace tolmira {
namespace {

using protocol::Json;
using protocol::ProtocolException;

const Json* member(const Json& payload, std::string_view key) {
  const auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

// Any JSON number, integer or real, as a double.
std::optional<double> finiteNumber(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// A JSON integer (no fraction: 2.0 is not one) that fits 64 bits.
std::optional<std::int64_t> integer(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto raw = value->get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

bool isFraction(const Json* value) {
  const auto number = finiteNumber(value);
  return number && *number >= 0 && *number <= 1;
}

bool isScrollAmount(const Json* value) {
  const auto number = finiteNumber(value);
  return number && std::fabs(*number) <= 10000;
}

void checkPointer(const Json& payload) {
  if (!isFraction(member(payload, "x")) || !isFraction(member(payload, "y")))
    throw ProtocolException("invalid pointer coordinates");
  const Json* button = member(payload, "button");
  const bool buttonValid = button == nullptr || button->is_null() ||
                           (button->is_string() && (*button == "left" || *button == "right" || *button == "middle"));
  const Json* clickCount = member(payload, "clickCount");
  const auto count = integer(clickCount);
  const bool countValid = clickCount == nullptr || clickCount->is_null() || (count && *count >= 1 && *count <= 3);
  if (!buttonValid || !countValid) throw ProtocolException("invalid pointer button or click count");
}

}  // namespace

Json validatedInput(const Json& payload) {
  const Json* action = member(payload, "action");
  const std::string name = action != nullptr && action->is_string() ? action->get<std::string>() : "";
  if (name == "mouseMove" || name == "mouseDown" || name == "mouseUp") {
    checkPointer(payload);
  } else if (name == "scroll") {
    if (!isScrollAmount(member(payload, "dx")) || !isScrollAmount(member(payload, "dy")))
      throw ProtocolException("invalid scroll amount");
  } else if (name == "keyDown" || name == "keyUp") {
    const auto keyCode = integer(member(payload, "keyCode"));
    if (!keyCode || *keyCode < 0 || *keyCode > 127) throw ProtocolException("invalid key code");
  } else {
    throw ProtocolException("unsupported input action");
  }
  return payload;
}

void checkCursorPosition(double x, double y) {
  const auto isFractionValue = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
  if (!isFractionValue(x) || !isFractionValue(y)) throw ProtocolException("cursor position is invalid");
}

}  // namespace tolmira
