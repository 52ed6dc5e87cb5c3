// The host's own checks of input records and stream settings, reached the way
// calls reach it: through the method channel's codec. The first byte picks
// the road and the display the input aims at:
//
//   0  the rest is JSON, one "input" payload or a list of them: the relay
//      client validates each record and hands it over as the agent does; the
//      host must take every record the client took.
//   1  the rest is JSON, a "stream.configure" payload: the client completes
//      it, and the host must read back exactly the settings the client chose.
//   2  the rest is a sequence of channel messages in a compact binary form
//      (below), each decoded as a call and given to the host's checks as it
//      comes, malformed or not.
//
// Throughout, the input controller runs on one fake desktop: a refused record
// posts nothing, pointer events stay on the display, key codes and scroll
// amounts stay in range, and after releasing everything nothing is held.

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/protocol/input_record.h"
#include "app/protocol/stream_settings.h"
#include "app/services/relay_client/dispatch/json_to_value.h"
#include "contract/host_methods.h"
#include "contract/input_event_keys.h"
#include "contract/stream_settings_keys.h"
#include "engine/channels/method_codec.h"
#include "host/bridge/stream_settings_check.h"
#include "host/input/remote_input_controller.h"
#include "payload_fuzzing.h"

namespace {

using namespace tolmira;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using protocol::Json;
namespace input = contract::input_event;
namespace settings_keys = contract::stream_settings;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The displays input may aim at, negative sizes and none at all included.
constexpr std::array<std::optional<os::ScreenRect>, 5> kDisplays = {{
    os::ScreenRect{0, 0, 1920, 1080},
    os::ScreenRect{-1280, -200, 1280, 1024},
    os::ScreenRect{900, 700, -800, -600},
    os::ScreenRect{5, 5, 1, 1},
    std::nullopt,
}};

// A desktop that keeps what is held from the events it was sent and checks
// each one as it arrives.
class CheckingDesktop : public os::InputPoster, public os::DesktopClipboard {
 public:
  explicit CheckingDesktop(std::optional<os::ScreenRect> display) : display_(display) {}

  void post(const os::InputEvent& event) override {
    ++posted_;
    namespace type = os::input_type;
    switch (event.type) {
      case type::kKeyDown:
      case type::kKeyUp:
        check(event.keyCode >= input::kMinKeyCode && event.keyCode <= input::kMaxKeyCode);
        if (event.type == type::kKeyDown) {
          keys_.insert(event.keyCode);
        } else {
          keys_.erase(event.keyCode);
        }
        return;
      case type::kScrollWheel:
        check(std::abs(event.wheelVertical) <= input::kMaxScrollMagnitude);
        check(std::abs(event.wheelHorizontal) <= input::kMaxScrollMagnitude);
        return;
      case type::kLeftMouseDown:
      case type::kRightMouseDown:
      case type::kOtherMouseDown:
        checkPoint(event);
        buttons_.insert(event.mouseButton);
        check(event.clickState >= input::kMinClickCount && event.clickState <= input::kMaxClickCount);
        return;
      case type::kLeftMouseUp:
      case type::kRightMouseUp:
      case type::kOtherMouseUp:
        checkPoint(event);
        buttons_.erase(event.mouseButton);
        return;
      case type::kMouseMoved:
      case type::kLeftMouseDragged:
      case type::kRightMouseDragged:
      case type::kOtherMouseDragged:
        checkPoint(event);
        return;
      default:
        check(false);
    }
  }

  bool copySelection() override { return true; }
  void offerClipboardAsSelection() override {}

  std::optional<os::ScreenRect> display() const { return display_; }
  std::size_t posted() const { return posted_; }
  bool nothingHeld() const { return keys_.empty() && buttons_.empty(); }

 private:
  void checkPoint(const os::InputEvent& event) const {
    check(display_.has_value());
    const os::ScreenRect& rect = *display_;
    const double left = std::min(rect.x, rect.x + rect.width), top = std::min(rect.y, rect.y + rect.height);
    check(event.x >= left && event.x <= left + std::fabs(rect.width) - 1 + 1e-9);
    check(event.y >= top && event.y <= top + std::fabs(rect.height) - 1 + 1e-9);
  }

  std::optional<os::ScreenRect> display_;
  std::size_t posted_ = 0;
  std::set<int> keys_;
  std::set<int> buttons_;
};

class Host {
 public:
  explicit Host(std::optional<os::ScreenRect> display)
      : desktop_(display), input_([this] { return desktop_.display(); }, desktop_, &desktop_) {}

  ~Host() {
    input_.releaseAll();
    check(desktop_.nothingHeld());
  }

  // One message off the channel, as the host's method channel reads it.
  // Returns whether the host took the call.
  bool receive(Value message) {
    std::string method;
    Value arguments;
    if (!engine::method_codec::decodeCall(std::move(message), method, arguments)) return false;
    if (method == contract::method::kInjectInput) return injectInput(arguments);
    if (method == contract::method::kConfigureStream) return configureStream(arguments).has_value();
    return false;
  }

  bool injectInput(const Value& arguments) {
    if (!arguments.isMap()) return false;
    const std::size_t before = desktop_.posted();
    try {
      input_.apply(arguments.asMap());
      return true;
    } catch (const host::InvalidRemoteInput&) {
      check(desktop_.posted() == before);
      return false;
    }
  }

  std::optional<host::CaptureSettings> configureStream(const Value& arguments) {
    const std::optional<host::CaptureSettings> settings = host::readStreamSettings(arguments);
    if (settings) checkRanges(*settings);
    return settings;
  }

  bool hasDisplay() const { return desktop_.display().has_value(); }

 private:
  static void checkRanges(const host::CaptureSettings& settings) {
    const std::array<int, 6> integers = {settings.maxWidth,    settings.maxHeight,   settings.fps,
                                         settings.bitrateMbps, settings.jpegQuality, settings.queueDepth};
    for (std::size_t i = 0; i < integers.size(); ++i) check(settings_keys::kIntegerRanges[i].contains(integers[i]));
  }

  CheckingDesktop desktop_;
  host::RemoteInputController input_;
};

// The call the agent makes, through the codec; the host must read back
// the method and arguments unchanged.
Value sentCall(const char* method, const ValueMap& arguments) {
  Value message = engine::method_codec::encodeCall(method, arguments);
  Value copy = message;
  std::string decodedMethod;
  Value decodedArguments;
  check(engine::method_codec::decodeCall(std::move(copy), decodedMethod, decodedArguments));
  check(decodedMethod == method && decodedArguments == Value(arguments));
  return message;
}

void agentInput(Host& host, const Json& payload) {
  const auto send = [&host](const Json& record) {
    std::optional<Json> valid;
    if (!fuzzing::accepts([&] { valid = protocol::validatedInput(record); })) return;
    check(*valid == record);
    const bool taken = host.receive(sentCall(contract::method::kInjectInput, jsonObjectToValueMap(*valid)));
    // Scrolls and keys are always taken; pointer records whenever there is
    // a display to aim at.
    const std::string action = valid->at(input::kAction).get<std::string>();
    const bool pointer = action == input::kMouseMove || action == input::kMouseDown || action == input::kMouseUp;
    check(taken || (pointer && !host.hasDisplay()));
  };
  if (!payload.is_array()) return send(payload);
  for (const Json& record : payload) send(record);
}

void agentStreamSettings(Host& host, const Json& payload) {
  std::optional<protocol::StreamSettings> chosen;
  if (!fuzzing::accepts([&] { chosen = protocol::readStreamSettings(payload); })) return;
  const ValueMap arguments = jsonMembersToValueMap(chosen->effective, settings_keys::kKeysInCheckOrder);
  Value message = sentCall(contract::method::kConfigureStream, arguments);
  std::string method;
  Value decoded;
  check(engine::method_codec::decodeCall(std::move(message), method, decoded));
  const std::optional<host::CaptureSettings> read = host.configureStream(decoded);
  check(read.has_value());
  const Json& effective = chosen->effective;
  check((read->codec == host::Codec::h264) == (chosen->codec == settings_keys::kCodecH264));
  check(read->showCursor == effective.at(settings_keys::kShowCursor).get<bool>());
  check(read->maxWidth == effective.at(settings_keys::kMaxWidth).get<std::int64_t>());
  check(read->maxHeight == effective.at(settings_keys::kMaxHeight).get<std::int64_t>());
  check(read->fps == effective.at(settings_keys::kFps).get<std::int64_t>());
  check(read->bitrateMbps == effective.at(settings_keys::kBitrateMbps).get<std::int64_t>());
  check(read->jpegQuality == effective.at(settings_keys::kJpegQuality).get<std::int64_t>());
  check(read->queueDepth == effective.at(settings_keys::kQueueDepth).get<std::int64_t>());
}

// The compact binary form of channel values: a tag byte (its value modulo 8
// picks the kind), then the kind's content. Names and words the host reads
// come from a table so the fuzzer reaches past the key checks quickly.
constexpr std::array<const char*, 34> kWords = {"method",
                                                "arguments",
                                                contract::method::kInjectInput,
                                                contract::method::kConfigureStream,
                                                input::kAction,
                                                input::kX,
                                                input::kY,
                                                input::kButton,
                                                input::kClickCount,
                                                input::kDx,
                                                input::kDy,
                                                input::kKeyCode,
                                                input::kMouseMove,
                                                input::kMouseDown,
                                                input::kMouseUp,
                                                input::kScroll,
                                                input::kKeyDown,
                                                input::kKeyUp,
                                                input::kButtonLeft,
                                                input::kButtonRight,
                                                input::kButtonMiddle,
                                                settings_keys::kProfile,
                                                settings_keys::kShowCursor,
                                                settings_keys::kCodec,
                                                settings_keys::kMaxWidth,
                                                settings_keys::kMaxHeight,
                                                settings_keys::kFps,
                                                settings_keys::kBitrateMbps,
                                                settings_keys::kJpegQuality,
                                                settings_keys::kQueueDepth,
                                                settings_keys::kProfileFast,
                                                settings_keys::kCodecJpeg,
                                                settings_keys::kCodecH264,
                                                ""};

class ValueReader {
 public:
  ValueReader(const std::uint8_t* data, std::size_t size) : data_(data), end_(data + size) {}

  bool atEnd() const { return data_ == end_; }
  std::uint8_t byte() { return atEnd() ? 0 : *data_++; }

  Value value(int depth = 0) {
    switch (byte() % 8) {
      case 0:
        return Value();
      case 1:
        return Value((byte() & 1) != 0);
      case 2:
        return Value(integer());
      case 3:
        return Value(real());
      case 4:
        return Value(text());
      case 5:
        return Value(bytes());
      case 6: {
        ValueList list;
        const int count = depth < kMaxDepth ? byte() % 4 : 0;
        for (int i = 0; i < count; ++i) list.push_back(value(depth + 1));
        return Value(std::move(list));
      }
      default: {
        ValueMap map;
        const int count = depth < kMaxDepth ? byte() % 12 : 0;
        for (int i = 0; i < count; ++i) {
          std::string key = text();
          map.set(std::move(key), value(depth + 1));
        }
        return Value(std::move(map));
      }
    }
  }

 private:
  static constexpr int kMaxDepth = 4;

  std::uint64_t raw(int count) {
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i) bits = bits << 8 | byte();
    return bits;
  }

  // Mostly small numbers, sometimes any 64-bit one.
  std::int64_t integer() {
    const std::uint8_t form = byte();
    if (form & 1) return static_cast<std::int64_t>(raw(8));
    return static_cast<std::int16_t>(raw(2));
  }

  // Fractions from -2 to 2 (the display is 0 to 1), whole numbers and any
  // bit pattern (NaN, infinities).
  double real() {
    const std::uint8_t form = byte() % 3;
    if (form == 0) return double(static_cast<std::int16_t>(raw(2))) / 16384.0;
    if (form == 1) return double(static_cast<std::int16_t>(raw(2)));
    const std::uint64_t bits = raw(8);
    double result;
    static_assert(sizeof result == sizeof bits);
    __builtin_memcpy(&result, &bits, sizeof result);
    return result;
  }

  std::string text() {
    const std::uint8_t length = byte();
    if (length < 0x80) return kWords[length % kWords.size()];
    std::string result;
    for (int i = 0; i < (length & 0x3f) && !atEnd(); ++i) result.push_back(static_cast<char>(byte()));
    return result;
  }

  engine::Bytes bytes() {
    engine::Bytes result(byte() % 8);
    for (std::uint8_t& b : result) b = byte();
    return result;
  }

  const std::uint8_t* data_;
  const std::uint8_t* end_;
};

// Each message is a step byte and a value: the value sent as the arguments
// of "injectInput" or of "configureStream", or as the whole message.
void channelMessages(Host& host, ValueReader& reader) {
  for (int step = 0; step < 64 && !reader.atEnd(); ++step) {
    const std::uint8_t kind = reader.byte() % 3;
    Value value = reader.value();
    if (kind == 0) {
      host.receive(engine::method_codec::encodeCall(contract::method::kInjectInput, std::move(value)));
    } else if (kind == 1) {
      host.receive(engine::method_codec::encodeCall(contract::method::kConfigureStream, std::move(value)));
    } else {
      host.receive(std::move(value));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t road = data[0] % 3;
  Host host(kDisplays[(data[0] / 3) % kDisplays.size()]);
  if (road == 2) {
    ValueReader reader(data + 1, size - 1);
    channelMessages(host, reader);
    return 0;
  }
  const auto payload = fuzzing::parsedPayload(data + 1, size - 1);
  if (!payload) return 0;
  if (road == 0) {
    agentInput(host, *payload);
  } else {
    agentStreamSettings(host, *payload);
  }
  return 0;
}
