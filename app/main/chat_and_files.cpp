// Chat and files: the panel behind the "Chat and files" button, chat lines
// from the customer, files the customer offers and the answers to files the
// technician offers.

#include <filesystem>

#include "app/main/brand_button.h"
#include "app/main/support_home.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/services/sha256.h"
#include "engine/async/detach.h"

namespace tolmira {

namespace {

constexpr const char* kFileSizeRefused = "Choose a file between 1 byte and 1 GiB.";
// Offers waiting behind the open save dialog; a technician who offers more
// meanwhile has the rest declined rather than stacking dialogs without end.
constexpr std::size_t kMaxWaitingOffers = 20;

// The customer stopped the digest of a file before it was offered.
class HashingCancelled : public std::runtime_error {
 public:
  HashingCancelled() : std::runtime_error("Cancelled: the file was not offered") {}
};

std::string progressLabel(const FileProgress& progress) {
  switch (progress.stage) {
    case FileProgressStage::sending:
      return "Sending " + progress.name + "\u2026";
    case FileProgressStage::receiving:
      return "Receiving " + progress.name + "\u2026";
    case FileProgressStage::verifying:
      return "Checking " + progress.name + "\u2026";
  }
  return progress.name;
}

std::string lastPathComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Declines an offer nobody will answer, so the technician is not left waiting.
engine::Task<void> declineQuietly(std::shared_ptr<RelayClient> relay, std::string id) {
  try {
    auto declining = relay->rejectFile(std::move(id));
    co_await std::move(declining);
  } catch (...) {
    // The offer goes with the connection anyway.
  }
}

}  // namespace

engine::Task<void> _SupportHomeState::_openChatAndFiles() {
  if (chatDialog_) {
    // Already open: bring it forward rather than stacking a second one.
    chatDialog_->raise();
    chatDialog_->activateWindow();
    co_return;
  }
  const Life life = _life();
  auto* dialog = new ChatFilesDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  chatDialog_ = dialog;
  engine::Completer<void> closed(services_.scheduler);
  auto finish = [closed]() mutable {
    if (!closed.isCompleted()) closed.complete();
  };
  connect(dialog, &QDialog::finished, dialog, finish);
  connect(dialog, &QObject::destroyed, this, finish);
  dialog->show(_chatPanel());
  dialog->open();
  co_await closed.future();
  if (!_isMounted(life)) co_return;
  if (chatDialog_ == dialog) chatDialog_ = nullptr;
  // Keyboard users land where they opened the panel.
  window()->activateWindow();
  if (chatButton_->isEnabled()) chatButton_->setFocus(Qt::OtherFocusReason);
}

_ChatPanel _SupportHomeState::_chatPanel() {
  _ChatPanel panel;
  panel.messages = &_messages;
  panel.chatController = &_chatController;
  panel.onSend = [this] { engine::detach(_sendChat(), "sending a chat message"); };
  panel.onSendFile = [this] { engine::detach(_offerFile(), "offering a file"); };
  panel.onClose = [this] {
    if (chatDialog_) chatDialog_->close();
  };
  panel.transferStatus = _transferStatus;
  for (const auto& [id, progress] : _transferProgress) {
    TransferProgress shown{id, progress.done, progress.total, progressLabel(progress), nullptr};
    if (const auto hash = _hashCancels.find(id); hash != _hashCancels.end()) {
      shown.label = "Preparing " + progress.name + "\u2026";
      shown.onCancel = [cancelled = hash->second] { *cancelled = true; };
    } else if (progress.stage == FileProgressStage::sending) {
      // A file being sent can be stopped: "file.cancel" tells the technician.
      // A file being received cannot: nothing on the wire says so to the sender.
      shown.onCancel = [relay = widget_.relayClient, id = id] {
        engine::detach(relay->cancelFile(id), "cancelling a file transfer");
      };
    }
    panel.progress.push_back(std::move(shown));
  }
  return panel;
}

void _SupportHomeState::_handleFileProgress(const FileProgress& progress) {
  setState([&] {
    if (progress.finished) {
      _transferProgress.erase(progress.id);
    } else {
      _transferProgress[progress.id] = progress;
    }
  });
}

void _SupportHomeState::_dropTransferProgress() {
  // Offers not yet answered went with the connection that made them.
  _waitingOffers.clear();
  for (auto& [id, cancelled] : _hashCancels) *cancelled = true;
  _hashCancels.clear();
  _transferProgress.clear();
}

engine::Task<void> _SupportHomeState::_sendChat() {
  const QString trimmed = _chatController.text().trimmed();
  if (trimmed.isEmpty()) co_return;
  if (!isSessionActive(_phase)) co_return;  // the text stays for a later session
  const std::string text = trimmed.toStdString();
  const Life life = _life();
  auto relay = widget_.relayClient;
  std::exception_ptr failure;
  try {
    auto sending = relay->sendChat(text);
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_isMounted(life)) co_return;
  if (failure) {
    setState([&] { _status = _friendlyError(failure); });
    co_return;
  }
  setState([&] {
    _messages.append(ChatMessage{true, text});
    _chatController.clear();
  });
}

engine::Task<void> _SupportHomeState::_offerFile() {
  if (!isSessionActive(_phase)) co_return;
  const Life life = _life();
  auto relay = widget_.relayClient;
  auto dialogs = services_.fileDialogs;
  engine::Scheduler& scheduler = services_.scheduler;
  std::exception_ptr failure;
  bool customerCancelled = false;
  std::string hashKey;
  std::string chosenName;
  std::shared_ptr<bool> cancelled;
  // The open dialog no longer holds the event loop: a second press while it
  // is open does not open another.
  if (_choosingFileToSend) co_return;
  try {
    if (!dialogs) throw std::runtime_error("Error: file dialogs are not available");
    _choosingFileToSend = true;
    auto choosing = dialogs->openFile(std::string("Send a file"));
    const std::optional<std::string> path = co_await std::move(choosing);
    if (_isMounted(life)) _choosingFileToSend = false;
    if (!path) co_return;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(*path));
    if (size < 1 || size > protocol::kMaxFileBytes) throw protocol::ProtocolException(kFileSizeRefused);
    const std::string name = lastPathComponent(*path);
    chosenName = name;
    if (!_isMounted(life)) co_return;
    hashKey = "preparing-" + std::to_string(++_nextHashId);
    cancelled = std::make_shared<bool>(false);
    _hashCancels[hashKey] = cancelled;
    setState([&] {
      _transferStatus = "Preparing " + name + "\u2026";
      _transferProgress[hashKey] = FileProgress{hashKey, name, FileProgressStage::sending, 0, size, false};
    });
    // Read in slices, so the window stays responsive; each slice moves the bar.
    auto onSlice = [this, life, hashKey, cancelled, name, size](std::int64_t hashed) {
      if (*cancelled) throw HashingCancelled();
      if (!_isMounted(life) || !_transferProgress.contains(hashKey)) return;
      setState([&] { _transferProgress[hashKey].done = hashed; });
    };
    auto hashing = sha256HexOfFileInSlices(scheduler, *path, kHashSliceBytes, onSlice);
    const std::string digest = co_await std::move(hashing);
    if (!_isMounted(life)) co_return;
    if (*cancelled) throw HashingCancelled();
    setState([&] {
      _transferProgress.erase(hashKey);
      _hashCancels.erase(hashKey);
    });
    auto offering = relay->offerFile(name, *path, digest, size);
    co_await std::move(offering);
  } catch (const HashingCancelled&) {
    customerCancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_isMounted(life)) co_return;
  // A session that ended dropped the digest with everything else: nothing to say.
  const bool dropped = !hashKey.empty() && !_hashCancels.contains(hashKey);
  if (!hashKey.empty()) {
    _hashCancels.erase(hashKey);
    _transferProgress.erase(hashKey);
  }
  if (customerCancelled && !dropped) {
    setState([&] { _transferStatus = chosenName + " was cancelled."; });
  } else if (failure) {
    setState([&] { _transferStatus = _friendlyError(failure); });
  } else {
    setState({});
  }
}

void _SupportHomeState::_queueIncomingFile(engine::ValueMap data) {
  const engine::Value* idValue = data.find("id");
  const engine::Value* nameValue = data.find("name");
  if (!idValue || !idValue->isString() || !nameValue || !nameValue->isString()) return;
  if (_waitingOffers.size() >= kMaxWaitingOffers) {
    engine::detach(declineQuietly(widget_.relayClient, idValue->asString()), "declining a file offer");
    return;
  }
  _waitingOffers.push_back(std::move(data));
  if (!_answeringOffers) engine::detach(_answerIncomingFiles(), "answering file offers");
}

engine::Task<void> _SupportHomeState::_answerIncomingFiles() {
  const Life life = _life();
  _answeringOffers = true;
  while (!_waitingOffers.empty()) {
    engine::ValueMap offer = std::move(_waitingOffers.front());
    _waitingOffers.pop_front();
    auto choosing = _chooseIncomingFile(std::move(offer));
    co_await std::move(choosing);
    if (!_isMounted(life)) co_return;
  }
  _answeringOffers = false;
}

engine::Task<void> _SupportHomeState::_chooseIncomingFile(engine::ValueMap data) {
  const engine::Value* idValue = data.find("id");
  const engine::Value* nameValue = data.find("name");
  if (!idValue || !idValue->isString() || !nameValue || !nameValue->isString()) co_return;
  const std::string id = idValue->asString();
  const std::string name = nameValue->asString();
  const Life life = _life();
  auto relay = widget_.relayClient;
  auto dialogs = services_.fileDialogs;
  std::exception_ptr failure;
  try {
    if (!dialogs) throw std::runtime_error("Error: file dialogs are not available");
    auto choosing = dialogs->saveFile(std::string("Save file"), name);
    const std::optional<std::string> destination = co_await std::move(choosing);
    if (!_isMounted(life)) throw std::runtime_error("Error: the screen was closed");
    if (!destination) {
      auto declining = relay->rejectFile(id);
      co_await std::move(declining);
      if (_isMounted(life)) setState([&] { _transferStatus = name + " was declined."; });
      co_return;
    }
    auto accepting = relay->acceptFile(id, *destination);
    co_await std::move(accepting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  auto declining = declineQuietly(relay, id);
  co_await std::move(declining);
  if (_isMounted(life)) setState([&] { _transferStatus = _friendlyError(failure); });
}

// Nobody is at the keyboard to choose where a file goes: it is declined.
engine::Task<void> _SupportHomeState::_rejectUnattendedFile(std::string id) {
  auto declining = declineQuietly(widget_.relayClient, std::move(id));
  co_await std::move(declining);
}

}  // namespace tolmira
