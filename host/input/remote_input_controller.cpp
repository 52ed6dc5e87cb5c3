#include "host/input/remote_input_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "contract/host_errors.h"
#include "contract/input_event_keys.h"

namespace tolmira::host {
namespace {

namespace keys = contract::input_event;
namespace type = os::input_type;

// Each flag is set while either key of its pair (macOS key codes) is held.
struct ModifierKeys {
  std::uint64_t flag;
  int left;
  int right;
};
constexpr std::array<ModifierKeys, 4> kModifierKeys = {{
    {os::input_flag::kShift, 56, 60},
    {os::input_flag::kControl, 59, 62},
    {os::input_flag::kAlternate, 58, 61},
    {os::input_flag::kCommand, 55, 54},
}};

// macOS key codes of the clipboard shortcuts and of the desktop's paste key,
// Shift+Insert (Insert sits where the Mac's Help key is).
constexpr int kCommandLeft = 55, kCommandRight = 54, kCKey = 8, kVKey = 9, kShiftKey = 56, kInsertKey = 0x72;

constexpr std::array<const char*, 3> kButtons = {keys::kButtonLeft, keys::kButtonRight, keys::kButtonMiddle};

[[noreturn]] void invalid() { throw InvalidRemoteInput(); }

// A number is an integer or a real; booleans and strings are not.
std::optional<double> number(const engine::ValueMap& event, const char* key) {
  const engine::Value* value = event.find(key);
  if (!value) return std::nullopt;
  if (value->isInt()) return double(value->asInt());
  if (value->isDouble()) return value->asDouble();
  return std::nullopt;
}

int mouseButtonNumber(const std::string& button) {
  if (button == keys::kButtonRight) return os::kMouseButtonRight;
  if (button == keys::kButtonMiddle) return os::kMouseButtonCenter;
  return os::kMouseButtonLeft;
}

int downType(const std::string& button) {
  if (button == keys::kButtonRight) return type::kRightMouseDown;
  if (button == keys::kButtonMiddle) return type::kOtherMouseDown;
  return type::kLeftMouseDown;
}

int upType(const std::string& button) {
  if (button == keys::kButtonRight) return type::kRightMouseUp;
  if (button == keys::kButtonMiddle) return type::kOtherMouseUp;
  return type::kLeftMouseUp;
}

int draggedType(const std::string& button) {
  if (button == keys::kButtonRight) return type::kRightMouseDragged;
  if (button == keys::kButtonMiddle) return type::kOtherMouseDragged;
  return type::kLeftMouseDragged;
}

// Halves away from zero: 0.5 → 1, −0.5 → −1, 2.5 → 3.
std::int32_t roundScroll(double amount) { return static_cast<std::int32_t>(std::round(amount)); }

}  // namespace

InvalidRemoteInput::InvalidRemoteInput() : std::runtime_error(contract::error::kBadRemoteInput.message) {}

os::Error InvalidRemoteInput::error() const { return {contract::domain::kInput, 1, what()}; }

RemoteInputController::RemoteInputController(BoundsProvider bounds, os::InputPoster& poster,
                                             os::DesktopClipboard* clipboard)
    : bounds_(std::move(bounds)), post_(poster), clipboard_(clipboard) {}

void RemoteInputController::apply(const engine::ValueMap& event) {
  if (event.empty()) invalid();
  const engine::Value* action = event.find(keys::kAction);
  if (!action || !action->isString()) invalid();
  // A desktop still busy with earlier events gets nothing more: the record
  // is refused whole, and nothing piles up toward a stalled server.
  if (!post_.caughtUp()) throw RemoteInputTimedOut();
  const std::string& name = action->asString();
  if (name == keys::kMouseMove || name == keys::kMouseDown || name == keys::kMouseUp) {
    applyMouse(event, name);
  } else if (name == keys::kScroll) {
    applyScroll(event);
  } else if (name == keys::kKeyDown || name == keys::kKeyUp) {
    applyKey(event, name == keys::kKeyDown);
  } else {
    invalid();
  }
  if (!post_.finish()) throw RemoteInputTimedOut();
}

void RemoteInputController::applyKey(const engine::ValueMap& event, bool down) {
  const std::optional<double> code = number(event, keys::kKeyCode);
  if (!code || *code != std::trunc(*code) || *code < double(keys::kMinKeyCode) || *code > double(keys::kMaxKeyCode)) {
    invalid();
  }
  const int keyCode = static_cast<int>(*code);
  if (clipboardShortcut(keyCode, down)) return;
  if (down) {
    keys_.insert(keyCode);
  } else {
    keys_.erase(keyCode);
  }
  os::InputEvent key;
  key.type = down ? type::kKeyDown : type::kKeyUp;
  key.keyCode = keyCode;
  post(key);
}

bool RemoteInputController::clipboardShortcut(int keyCode, bool down) {
  if (!clipboard_) return false;
  if (!down) return shortcutKeys_.erase(keyCode) > 0;
  const bool onlyCommand = !keys_.empty() && std::all_of(keys_.begin(), keys_.end(), [](int held) {
    return held == kCommandLeft || held == kCommandRight;
  });
  if (!onlyCommand || (keyCode != kCKey && keyCode != kVKey)) return false;
  shortcutKeys_.insert(keyCode);
  if (keyCode == kCKey) {
    // Nothing selected leaves the clipboard as it was.
    clipboard_->copySelection();
  } else {
    clipboard_->offerClipboardAsSelection();
    pasteKeys();
  }
  return true;
}

// Shift+Insert with Command (the desktop's Control) let go for the moment,
// then held again as the technician still holds it.
void RemoteInputController::pasteKeys() {
  const std::set<int> commands = keys_;
  const auto key = [this](int keyCode, bool down) {
    os::InputEvent event;
    event.type = down ? type::kKeyDown : type::kKeyUp;
    event.keyCode = keyCode;
    post_.post(event);
  };
  for (int command : commands) key(command, false);
  key(kShiftKey, true);
  key(kInsertKey, true);
  key(kInsertKey, false);
  key(kShiftKey, false);
  for (int command : commands) key(command, true);
}

void RemoteInputController::applyScroll(const engine::ValueMap& event) {
  const auto valid = [](const std::optional<double>& amount) {
    return amount && std::isfinite(*amount) && std::fabs(*amount) <= keys::kMaxScrollMagnitude;
  };
  const std::optional<double> dx = number(event, keys::kDx);
  const std::optional<double> dy = number(event, keys::kDy);
  if (!valid(dx) || !valid(dy)) invalid();
  os::InputEvent scroll;
  scroll.type = type::kScrollWheel;
  scroll.wheelVertical = roundScroll(*dy);
  scroll.wheelHorizontal = roundScroll(*dx);
  post(scroll);
}

void RemoteInputController::applyMouse(const engine::ValueMap& event, const std::string& action) {
  const std::optional<os::ScreenRect> rect = bounds_();
  if (!rect) invalid();
  const std::optional<double> x = number(event, keys::kX);
  const std::optional<double> y = number(event, keys::kY);
  if (!x || !y) invalid();
  const std::optional<InputPoint> mapped = point(*x, *y, *rect);
  if (!mapped) invalid();

  std::string button = keys::kButtonLeft;
  if (const engine::Value* named = event.find(keys::kButton); named && named->isString()) button = named->asString();
  if (button != keys::kButtonLeft && button != keys::kButtonRight && button != keys::kButtonMiddle) invalid();

  // A numeric count must be 1 to 3 once truncated; anything else means 1.
  std::int64_t clickCount = 1;
  if (const std::optional<double> count = number(event, keys::kClickCount)) {
    const double whole = std::trunc(*count);
    if (!(whole >= double(keys::kMinClickCount) && whole <= double(keys::kMaxClickCount))) invalid();
    clickCount = static_cast<std::int64_t>(whole);
  }

  // Every check is done; from here the record changes state.
  if (action == keys::kMouseMove) {
    button = keys::kButtonLeft;
    for (const char* held : kButtons) {
      if (buttons_.count(held)) {
        button = held;
        break;
      }
    }
  }
  int eventType;
  if (action == keys::kMouseDown) {
    buttons_.insert(button);
    clicks_[button] = clickCount;
    eventType = downType(button);
  } else if (action == keys::kMouseUp) {
    buttons_.erase(button);
    eventType = upType(button);
  } else {
    eventType = buttons_.count(button) ? draggedType(button) : type::kMouseMoved;
  }
  lastPoint_ = *mapped;

  os::InputEvent mouse;
  mouse.type = eventType;
  mouse.x = mapped->x;
  mouse.y = mapped->y;
  mouse.mouseButton = mouseButtonNumber(button);
  const auto held = clicks_.find(button);
  mouse.clickState = held != clicks_.end() ? held->second : 1;
  post(mouse);
  if (action == keys::kMouseUp) clicks_.erase(button);
}

void RemoteInputController::releaseAll() {
  for (const std::string& button : buttons_) {  // sorted: left, middle, right
    os::InputEvent up;
    up.type = upType(button);
    up.x = lastPoint_.x;
    up.y = lastPoint_.y;
    up.mouseButton = mouseButtonNumber(button);
    post(up);
  }
  buttons_.clear();
  clicks_.clear();
  while (!keys_.empty()) {
    const int keyCode = *keys_.begin();
    keys_.erase(keys_.begin());
    os::InputEvent keyUp;
    keyUp.type = type::kKeyUp;
    keyUp.keyCode = keyCode;
    post(keyUp);
  }
  shortcutKeys_.clear();
  post_.finish();
}

std::optional<InputPoint> RemoteInputController::point(double x, double y, const os::ScreenRect& rect) {
  if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x > 1 || y < 0 || y > 1) return std::nullopt;
  // A rectangle with a negative size is read the other way round.
  const double width = std::fabs(rect.width), height = std::fabs(rect.height);
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  const double minX = std::min(rect.x, rect.x + rect.width), minY = std::min(rect.y, rect.y + rect.height);
  return InputPoint{minX + x * std::max(width - 1, 0.0), minY + y * std::max(height - 1, 0.0)};
}

std::uint64_t RemoteInputController::flags() const {
  std::uint64_t flags = 0;
  for (const ModifierKeys& modifier : kModifierKeys) {
    if (keys_.count(modifier.left) || keys_.count(modifier.right)) flags |= modifier.flag;
  }
  return flags;
}

void RemoteInputController::post(os::InputEvent event) {
  event.flags = flags();
  post_.post(event);
}

}  // namespace tolmira::host
