// Clipboard bridging: the technician's requests to read the clipboard, copy
// the customer's selection, write text and paste it. Copy and paste are a
// Command+C or Command+V sent through the ordered input queue, so they follow
// the technician's earlier input and start with every held key released.

#include <chrono>

#include "app/platform/host_records.h"
#include "app/protocol/protocol_constants.h"
#include "app/session/support_session.h"
#include "app/session/support_texts.h"

namespace tolmira {

namespace {

using namespace std::chrono_literals;

// macOS virtual key codes; the host maps Command to the desktop's Control.
constexpr std::int64_t kCommandKey = 55;
constexpr std::int64_t kCKey = 8;
constexpr std::int64_t kVKey = 9;
constexpr int kSelectionPolls = 10;
constexpr engine::Micros kSelectionPollInterval = 50ms;

namespace code {
constexpr const char* kOk = "ok";
constexpr const char* kUnavailable = "unavailable";
constexpr const char* kTooLarge = "too_large";
constexpr const char* kReadFailed = "read_failed";
constexpr const char* kWriteFailed = "write_failed";
constexpr const char* kInputFailed = "input_failed";
}  // namespace code

bool fitsTheWire(const std::string& text) { return text.size() <= protocol::kMaxClipboardTextBytes; }

// Invisible to the customer and unique to the request, so a clipboard that
// still holds it afterwards means the application copied nothing.
std::string selectionMarker(const std::string& id) { return "\u2063tolmira-copy-" + id + "\u2063"; }

engine::Task<void> pressShortcut(std::shared_ptr<HostBridge> host, std::int64_t keyCode) {
  const engine::ValueMap records[] = {
      keyDownRecord(kCommandKey),
      keyDownRecord(keyCode),
      keyUpRecord(keyCode),
      keyUpRecord(kCommandKey),
  };
  for (const engine::ValueMap& record : records) {
    auto injecting = host->injectInput(record);
    co_await std::move(injecting);
  }
}

// Puts back what the clipboard held before a selection copy; best effort.
engine::Task<void> restoreClipboard(std::shared_ptr<TextClipboard> clipboard, std::optional<std::string> previous) {
  try {
    auto writing = clipboard->writeText(previous.value_or(std::string()));
    co_await std::move(writing);
  } catch (...) {
    // The request is answered all the same.
  }
}

}  // namespace

engine::Task<void> SupportSession::sendClipboardResult(std::shared_ptr<RelayClient> relay, std::string id, bool ok,
                                                       std::string code) {
  try {
    auto answering = relay->sendClipboardResult(std::move(id), ok, std::move(code));
    co_await std::move(answering);
  } catch (...) {
    // An answer that cannot be sent is not retried.
  }
}

engine::Task<bool> SupportSession::refuseClipboardRequest(const std::string& id) {
  const bool canServe = isSessionActive(phase_) && technicianConnected_ && (authorized_ || unattended_);
  if (canServe) co_return false;
  auto answering = sendClipboardResult(home_.relayClient, id, false, code::kUnavailable);
  co_await std::move(answering);
  co_return true;
}

engine::Task<void> SupportSession::serveClipboardRead(relay_event::ClipboardReadRequest request) {
  auto refusing = refuseClipboardRequest(request.id);
  if (co_await std::move(refusing)) co_return;
  if (request.copySelection) {
    auto serving = copySelectionForTechnician(std::move(request.id));
    co_await std::move(serving);
  } else {
    auto serving = readClipboardForTechnician(std::move(request.id));
    co_await std::move(serving);
  }
}

engine::Task<void> SupportSession::serveClipboardWrite(relay_event::ClipboardWriteRequest request) {
  auto refusing = refuseClipboardRequest(request.id);
  if (co_await std::move(refusing)) co_return;
  auto serving = writeClipboardForTechnician(std::move(request.id), std::move(request.text), request.paste);
  co_await std::move(serving);
}

engine::Task<void> SupportSession::writeClipboardForTechnician(std::string id, std::string text, bool paste) {
  const Life life = this->life();
  auto relay = home_.relayClient;
  auto clipboard = home_.clipboard;
  if (!fitsTheWire(text)) {
    auto answering = sendClipboardResult(relay, id, false, code::kTooLarge);
    co_await std::move(answering);
    co_return;
  }
  bool written = true;
  try {
    auto writing = clipboard->writeText(text);
    co_await std::move(writing);
  } catch (...) {
    written = false;
  }
  if (!written) {
    auto answering = sendClipboardResult(relay, id, false, code::kWriteFailed);
    co_await std::move(answering);
    co_return;
  }
  if (paste) {
    // The new text stays on the clipboard whether or not the paste went out.
    bool pasted = false;
    if (isMounted(life)) {
      auto pasting = sendMacClipboardShortcut(kVKey);
      pasted = co_await std::move(pasting);
    }
    if (!pasted) {
      auto answering = sendClipboardResult(relay, id, false, code::kInputFailed);
      co_await std::move(answering);
      co_return;
    }
  }
  auto answering = sendClipboardResult(relay, id, true, code::kOk);
  co_await std::move(answering);
  if (isMounted(life)) setState([this] { status_ = support_text::kTechnicianPasted; });
}

engine::Task<void> SupportSession::copySelectionForTechnician(std::string id) {
  const Life life = this->life();
  auto relay = home_.relayClient;
  auto clipboard = home_.clipboard;
  auto waits = waits_;
  const char* failure = nullptr;

  std::optional<std::string> previous;
  try {
    auto reading = clipboard->readText();
    previous = co_await std::move(reading);
  } catch (...) {
    failure = code::kReadFailed;
  }
  if (failure) {
    auto answering = sendClipboardResult(relay, id, false, failure);
    co_await std::move(answering);
    co_return;
  }
  const std::string marker = selectionMarker(id);
  try {
    auto marking = clipboard->writeText(marker);
    co_await std::move(marking);
  } catch (...) {
    failure = code::kWriteFailed;
  }
  if (failure) {
    auto answering = sendClipboardResult(relay, id, false, failure);
    co_await std::move(answering);
    co_return;
  }

  bool copied = false;
  if (isMounted(life)) {
    auto copying = sendMacClipboardShortcut(kCKey);
    copied = co_await std::move(copying);
  }
  std::optional<std::string> current = marker;
  if (!copied) {
    failure = code::kInputFailed;
  } else {
    // The front application copies on its own time; look a few times.
    for (int reads = 0; current == marker && reads < kSelectionPolls; ++reads) {
      auto waiting = waits->delay(kSelectionPollInterval);
      const bool waited = co_await std::move(waiting);
      if (!waited) break;  // the screen closed: nothing copied
      try {
        auto reading = clipboard->readText();
        current = co_await std::move(reading);
      } catch (...) {
        failure = code::kReadFailed;
        break;
      }
    }
    if (!failure && (!current || *current == marker)) failure = code::kUnavailable;
  }
  if (failure) {
    auto restoring = restoreClipboard(clipboard, previous);
    co_await std::move(restoring);
    auto answering = sendClipboardResult(relay, id, false, failure);
    co_await std::move(answering);
    co_return;
  }
  // The copied selection stays on the customer's clipboard from here on.
  if (!fitsTheWire(*current)) {
    auto answering = sendClipboardResult(relay, id, false, code::kTooLarge);
    co_await std::move(answering);
    co_return;
  }
  if (!isMounted(life)) co_return;
  auto sending = sendClipboardText(std::move(id), std::move(*current));
  co_await std::move(sending);
}

engine::Task<void> SupportSession::readClipboardForTechnician(std::string id) {
  const Life life = this->life();
  auto relay = home_.relayClient;
  auto clipboard = home_.clipboard;
  std::optional<std::string> text;
  bool read = true;
  try {
    auto reading = clipboard->readText();
    text = co_await std::move(reading);
  } catch (...) {
    read = false;
  }
  const char* failure = !read ? code::kReadFailed : !text ? code::kUnavailable : nullptr;
  if (!failure && !fitsTheWire(*text)) failure = code::kTooLarge;
  if (failure) {
    auto answering = sendClipboardResult(relay, id, false, failure);
    co_await std::move(answering);
    co_return;
  }
  if (!isMounted(life)) co_return;
  auto sending = sendClipboardText(std::move(id), std::move(*text));
  co_await std::move(sending);
}

// A text that fits goes out as the answer itself; a failure to send it is
// neither retried nor answered otherwise.
engine::Task<void> SupportSession::sendClipboardText(std::string id, std::string text) {
  const Life life = this->life();
  auto relay = home_.relayClient;
  try {
    auto sending = relay->sendClipboardData(std::move(id), std::move(text));
    co_await std::move(sending);
  } catch (...) {
    co_return;
  }
  if (isMounted(life)) setState([this] { status_ = support_text::kSelectionCopied; });
}

engine::Task<bool> SupportSession::sendMacClipboardShortcut(std::int64_t keyCode) {
  if (!capturing_) co_return false;
  auto host = home_.hostBridge;
  // Runs as a barrier of the input queue: after all earlier technician input,
  // with every held button and key released, and not interleaved with later input.
  HostInputDispatcher::Action action = [host, keyCode] { return pressShortcut(host, keyCode); };
  bool pressed = true;
  try {
    auto running = inputDispatcher_->runAfterRelease(std::move(action));
    co_await std::move(running);
  } catch (...) {
    pressed = false;
  }
  if (pressed) co_return true;
  // Whatever part of the sequence went out, no key may stay down.
  try {
    auto releasing = host->releaseInput();
    co_await std::move(releasing);
  } catch (...) {
  }
  co_return false;
}

}  // namespace tolmira
