// Chat and files: chat lines from the customer, files the customer offers,
// their progress, and the answers to files the technician offers.

#include <filesystem>
#include <utility>

#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/services/sha256.h"
#include "app/session/support_session.h"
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

std::vector<TransferView> SupportSession::transferViews() const {
  std::vector<TransferView> views;
  for (const auto& [id, progress] : transferProgress_) {
    TransferView shown{id, progress.done, progress.total, progressLabel(progress), false};
    if (hashCancels_.contains(id)) {
      shown.label = "Preparing " + progress.name + "\u2026";
      shown.cancellable = true;
    } else {
      // A file being sent can be stopped: "file.cancel" tells the technician.
      // A file being received cannot: nothing on the wire says so to the sender.
      shown.cancellable = progress.stage == FileProgressStage::sending;
    }
    views.push_back(std::move(shown));
  }
  return views;
}

void SupportSession::cancelTransfer(const std::string& id) {
  if (const auto hash = hashCancels_.find(id); hash != hashCancels_.end()) {
    *hash->second = true;
    return;
  }
  const auto progress = transferProgress_.find(id);
  if (progress == transferProgress_.end() || progress->second.stage != FileProgressStage::sending) return;
  engine::detach(home_.relayClient->cancelFile(id), "cancelling a file transfer");
}

void SupportSession::handleFileProgress(const FileProgress& progress) {
  setState([&] {
    if (progress.finished) {
      transferProgress_.erase(progress.id);
    } else {
      transferProgress_[progress.id] = progress;
    }
  });
}

void SupportSession::dropTransferProgress() {
  // Offers not yet answered went with the connection that made them.
  waitingOffers_.clear();
  for (auto& [id, cancelled] : hashCancels_) *cancelled = true;
  hashCancels_.clear();
  transferProgress_.clear();
}

engine::Task<void> SupportSession::sendChatDraft() {
  const QString trimmed = chatDraft_.trimmed();
  if (trimmed.isEmpty()) co_return;
  if (!isSessionActive(phase_)) co_return;  // the text stays for a later session
  const std::string text = trimmed.toStdString();
  const Life life = this->life();
  auto relay = home_.relayClient;
  std::exception_ptr failure;
  try {
    auto sending = relay->sendChat(text);
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isMounted(life)) co_return;
  if (failure) {
    setState([&] { status_ = friendlyError(failure); });
    co_return;
  }
  setState([&] {
    messages_.append(ChatMessage{true, text});
    chatDraft_.clear();
  });
}

engine::Task<void> SupportSession::chooseFileToOffer() {
  if (!isSessionActive(phase_)) co_return;
  const Life life = this->life();
  auto relay = home_.relayClient;
  auto dialogs = services_.fileDialogs;
  engine::Scheduler& scheduler = services_.scheduler;
  std::exception_ptr failure;
  bool customerCancelled = false;
  std::string hashKey;
  std::string chosenName;
  std::shared_ptr<bool> cancelled;
  // The open dialog no longer holds the event loop: a second press while it
  // is open does not open another.
  if (choosingFileToSend_) co_return;
  try {
    if (!dialogs) throw std::runtime_error("Error: file dialogs are not available");
    choosingFileToSend_ = true;
    auto choosing = dialogs->openFile(std::string("Send a file"));
    const std::optional<std::string> path = co_await std::move(choosing);
    if (isMounted(life)) choosingFileToSend_ = false;
    if (!path) co_return;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(*path));
    if (size < 1 || size > protocol::kMaxFileBytes) throw protocol::ProtocolException(kFileSizeRefused);
    const std::string name = lastPathComponent(*path);
    chosenName = name;
    if (!isMounted(life)) co_return;
    hashKey = "preparing-" + std::to_string(++nextHashId_);
    cancelled = std::make_shared<bool>(false);
    hashCancels_[hashKey] = cancelled;
    setState([&] {
      transferStatus_ = "Preparing " + name + "\u2026";
      transferProgress_[hashKey] = FileProgress{hashKey, name, FileProgressStage::sending, 0, size, false};
    });
    // Read in slices, so the window stays responsive; each slice moves the bar.
    auto onSlice = [this, life, hashKey, cancelled, name, size](std::int64_t hashed) {
      if (*cancelled) throw HashingCancelled();
      if (!isMounted(life) || !transferProgress_.contains(hashKey)) return;
      setState([&] { transferProgress_[hashKey].done = hashed; });
    };
    auto hashing = sha256HexOfFileInSlices(scheduler, *path, kHashSliceBytes, onSlice);
    const std::string digest = co_await std::move(hashing);
    if (!isMounted(life)) co_return;
    if (*cancelled) throw HashingCancelled();
    setState([&] {
      transferProgress_.erase(hashKey);
      hashCancels_.erase(hashKey);
    });
    auto offering = relay->offerFile(name, *path, digest, size);
    co_await std::move(offering);
  } catch (const HashingCancelled&) {
    customerCancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isMounted(life)) co_return;
  // A session that ended dropped the digest with everything else: nothing to say.
  const bool dropped = !hashKey.empty() && !hashCancels_.contains(hashKey);
  if (!hashKey.empty()) {
    hashCancels_.erase(hashKey);
    transferProgress_.erase(hashKey);
  }
  if (customerCancelled && !dropped) {
    setState([&] { transferStatus_ = chosenName + " was cancelled."; });
  } else if (failure) {
    setState([&] { transferStatus_ = friendlyError(failure); });
  } else {
    setState({});
  }
}

void SupportSession::queueIncomingFile(relay_event::FileOffer offer) {
  if (waitingOffers_.size() >= kMaxWaitingOffers) {
    engine::detach(declineQuietly(home_.relayClient, std::move(offer.id)), "declining a file offer");
    return;
  }
  waitingOffers_.push_back(std::move(offer));
  if (!answeringOffers_) engine::detach(answerIncomingFiles(), "answering file offers");
}

engine::Task<void> SupportSession::answerIncomingFiles() {
  const Life life = this->life();
  answeringOffers_ = true;
  while (!waitingOffers_.empty()) {
    relay_event::FileOffer offer = std::move(waitingOffers_.front());
    waitingOffers_.pop_front();
    auto choosing = chooseIncomingFile(std::move(offer));
    co_await std::move(choosing);
    if (!isMounted(life)) co_return;
  }
  answeringOffers_ = false;
}

engine::Task<void> SupportSession::chooseIncomingFile(relay_event::FileOffer offer) {
  const std::string id = offer.id;
  const std::string name = offer.name;
  const Life life = this->life();
  auto relay = home_.relayClient;
  auto dialogs = services_.fileDialogs;
  auto answer = std::make_shared<OfferAnswer>(
      OfferAnswer{.offer = std::move(offer), .answered = false, .done = engine::Completer<void>(services_.scheduler)});
  offerBeingAnswered_ = answer;
  std::optional<std::string> destination;
  std::exception_ptr failure;
  try {
    if (!dialogs) throw std::runtime_error("Error: file dialogs are not available");
    auto choosing = dialogs->saveFile(std::string("Save file"), name);
    destination = co_await std::move(choosing);
    if (!isMounted(life)) throw std::runtime_error("Error: the screen was closed");
  } catch (...) {
    failure = std::current_exception();
  }
  if (answer->answered) {
    // Answered through `answerOffer` while the dialog was open; the next
    // offer waits until that answer has gone out.
    auto waiting = answer->done.future();
    co_await std::move(waiting);
    co_return;
  }
  if (failure) {
    answer->answered = true;
    if (isMounted(life)) offerBeingAnswered_.reset();
    auto declining = declineQuietly(relay, id);
    co_await std::move(declining);
    if (isMounted(life)) setState([&] { transferStatus_ = friendlyError(failure); });
    co_return;
  }
  if (auto answering = takeOfferAnswer(id, std::move(destination))) co_await std::move(*answering);
}

void SupportSession::answerOffer(const std::string& id, std::optional<std::string> destination) {
  if (auto answering = takeOfferAnswer(id, std::move(destination)))
    engine::detach(std::move(*answering), "answering a file offer");
}

std::optional<engine::Task<void>> SupportSession::takeOfferAnswer(const std::string& id,
                                                                  std::optional<std::string> destination) {
  if (!offerBeingAnswered_ || offerBeingAnswered_->offer.id != id) return std::nullopt;
  std::shared_ptr<OfferAnswer> answer = std::exchange(offerBeingAnswered_, nullptr);
  answer->answered = true;
  return sendOfferAnswer(std::move(answer), std::move(destination));
}

engine::Task<void> SupportSession::sendOfferAnswer(std::shared_ptr<OfferAnswer> answer,
                                                   std::optional<std::string> destination) {
  const std::string& id = answer->offer.id;
  const std::string& name = answer->offer.name;
  const Life life = this->life();
  auto relay = home_.relayClient;
  std::exception_ptr failure;
  bool declined = false;
  try {
    if (destination) {
      auto accepting = relay->acceptFile(id, *destination);
      co_await std::move(accepting);
    } else {
      auto declining = relay->rejectFile(id);
      co_await std::move(declining);
      declined = true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto declining = declineQuietly(relay, id);
    co_await std::move(declining);
  }
  if (isMounted(life) && (failure || declined)) {
    setState([&] { transferStatus_ = failure ? friendlyError(failure) : name + " was declined."; });
  }
  answer->done.complete();
}

// Nobody is at the keyboard to choose where a file goes: it is declined.
engine::Task<void> SupportSession::rejectUnattendedFile(std::string id) {
  auto declining = declineQuietly(home_.relayClient, std::move(id));
  co_await std::move(declining);
}

}  // namespace tolmira
