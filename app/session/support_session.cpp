// The session: start-up reads, Start support, Stop support, teardown and the
// routing of relay events.

#include "app/session/support_session.h"

#include <chrono>
#include <variant>

#include "app/services/state_error.h"
#include "app/session/support_texts.h"
#include "app/session/technician_note.h"
#include "engine/async/detach.h"

namespace tolmira {

namespace {

using namespace std::chrono_literals;

// Reading the stored name and the computer's details never holds up start-up longer.
constexpr engine::Micros kStartUpReadLimit = 3s;
// Saving the name never holds up Start support longer.
constexpr engine::Micros kNameSaveLimit = 3s;
// The host answers a permission read at once; one that does not must not
// leave Start support waiting with every button locked.
constexpr engine::Micros kPermissionReadLimit = 10s;
// Asking may wait for the customer to answer the desktop's own share dialog
// (the host gives up on it after two minutes), so it is allowed longer.
constexpr engine::Micros kPermissionRequestLimit = 150s;
// Teardown goes on to close the relay even when the host does not answer.
constexpr engine::Micros kHostTeardownLimit = 3s;

engine::Task<HostCapabilities> awaitCapabilities(engine::Completer<HostCapabilities> request) {
  co_return co_await request.future();
}

}  // namespace

// ---- start-up ------------------------------------------------------------------

engine::Task<void> SupportSession::loadCustomerName() {
  const Life life = this->life();
  auto store = home_.customerNameStore;
  auto waits = waits_;
  try {
    auto loading = waits->withTimeLimit(store->load(), kStartUpReadLimit, "the customer name did not load in time");
    const std::string loaded = co_await std::move(loading);
    if (!isMounted(life)) co_return;
    // A name typed while the store was answering stays.
    if (name_.isEmpty()) name_ = wholeCharacters(QString::fromStdString(loaded));
  } catch (...) {
    // Without a stored name the field simply stays as it is.
  }
  if (isMounted(life)) setState([this] { customerNameLoaded_ = true; });
}

engine::Task<void> SupportSession::loadCapabilities() {
  const Life life = this->life();
  try {
    auto reading = readCapabilities();
    const HostCapabilities capabilities = co_await std::move(reading);
    if (!isMounted(life)) co_return;
    if (capabilities.unattended) beginUnattendedMode(capabilities);
  } catch (...) {
    if (isMounted(life) && !starting_ && phase_ == SupportPhase::idle)
      setState([this] { status_ = support_text::kComputerDetailsUnavailable; });
  }
  if (isMounted(life)) setState([this] { loadingCapabilities_ = false; });
}

// Everybody who asks while a request runs shares its one host call.
engine::Task<HostCapabilities> SupportSession::readCapabilities() {
  if (capabilitiesRequest_) return awaitCapabilities(*capabilitiesRequest_);
  engine::Completer<HostCapabilities> request(services_.scheduler);
  capabilitiesRequest_ = request;
  engine::detach(requestCapabilities(request), "reading the computer's details");
  return awaitCapabilities(request);
}

engine::Task<void> SupportSession::requestCapabilities(engine::Completer<HostCapabilities> request) {
  const Life life = this->life();
  auto host = home_.hostBridge;
  auto waits = waits_;
  try {
    auto reading = waits->withTimeLimit(host->capabilities(), kStartUpReadLimit,
                                        std::string(support_text::kComputerDetailsTimeout));
    const HostCapabilities capabilities = co_await std::move(reading);
    if (isMounted(life)) {
      setState([&] { capabilities_ = capabilities; });
      capabilitiesRequest_.reset();
    }
    request.complete(capabilities);
  } catch (...) {
    if (isMounted(life)) capabilitiesRequest_.reset();
    request.completeError(std::current_exception());
  }
}

// ---- Start support ---------------------------------------------------------------

engine::Task<HostPermissions> SupportSession::readPermissions(const std::shared_ptr<HostBridge>& host,
                                                              bool unattended) {
  // Unattended runs have nobody to answer a prompt: they read the state as it is.
  auto reading = unattended ? host->permissions() : host->requestPermissions();
  return waits_->withTimeLimit(std::move(reading), unattended ? kPermissionReadLimit : kPermissionRequestLimit,
                               std::string(support_text::kPermissionsTimeout));
}

engine::Task<void> SupportSession::startSupport(bool unattended) {
  if (starting_ || (!unattended && !authorized_) || isSessionActive(phase_)) co_return;
  starting_ = true;
  const Life life = this->life();
  auto host = home_.hostBridge;
  auto relay = home_.relayClient;
  auto store = home_.customerNameStore;
  auto waits = waits_;

  const std::string name = normalizeCustomerName(name_.toStdString());
  if (name.empty()) {
    setState([this] {
      status_ = support_text::kEnterName;
      ++nameFocusRequests_;
    });
    starting_ = false;
    co_return;
  }
  name_ = wholeCharacters(QString::fromStdString(name));
  setState([this] {
    enter(SupportPhase::requestingPermission);
    status_ = support_text::kCheckingPermissions;
  });
  // The previous session's teardown ends first: its disconnect would
  // otherwise close the connection this run is about to open.
  while (teardown_ && !teardown_->isCompleted()) {
    auto previous = teardown_;
    co_await previous->future();
    if (!isMounted(life)) co_return;
  }
  ++sessionSerial_;

  try {
    auto saving = waits->withTimeLimit(store->save(name), kNameSaveLimit, "the customer name was not saved in time");
    co_await std::move(saving);
  } catch (...) {
    // A name that could not be remembered is typed again next time; support goes on.
  }
  if (!isMounted(life)) co_return;

  bool enrolled = false;
  std::exception_ptr failure;
  try {
    HostCapabilities capabilities;
    if (capabilities_) {
      capabilities = *capabilities_;
    } else {
      auto reading = readCapabilities();
      capabilities = co_await std::move(reading);
      if (!isMounted(life)) co_return;
    }

    if (capabilities.screenShare) {
      auto reading = readPermissions(host, unattended);
      const HostPermissions permissions = co_await std::move(reading);
      if (!isMounted(life)) co_return;
      if (!permissions.screenRecording) {
        throw StateError(permissions.askedInDialog ? support_text::kShareNotAllowedInDialog
                                                   : support_text::kAllowScreenRecording);
      }
      if (capabilities.remoteControl && !permissions.accessibility) {
        throw StateError(permissions.askedInDialog ? support_text::kControlNotAllowedInDialog
                                                   : support_text::kAllowAccessibility);
      }
    }

    setState([this] {
      enter(SupportPhase::connecting);
      status_ = support_text::kCreatingSession;
    });
    auto enrolling = relay->enroll(name, capabilities.deviceName, capabilities.platform);
    Enrollment enrollment = co_await std::move(enrolling);
    // Closing the screen has already ended whatever this run started.
    if (!isMounted(life)) co_return;
    enrolled = true;

    if (capabilities.screenShare) {
      auto onPicture = [relay, life](engine::Bytes picture) {
        if (isMounted(life)) engine::detach(relay->sendFrame(std::move(picture)), "forwarding a picture");
      };
      auto onStreamError = [this, life](std::exception_ptr error) {
        if (isMounted(life)) handleCaptureStreamError(std::move(error));
      };
      frameSubscription_ = host->frames().listenOwning(std::move(onPicture), std::move(onStreamError));
    }

    auto connecting = relay->connect(std::move(enrollment));
    co_await std::move(connecting);
    if (!isMounted(life)) {
      // The screen closed while the relay was connecting: a connection that
      // still came up must not outlive it.
      engine::detach(relay->disconnect(), "closing a relay connection made after the screen closed");
      co_return;
    }

    setState([&] {
      capabilities_ = capabilities;
      // A technician who joined during the connect has already made it `connected`.
      if (phase_ == SupportPhase::connecting) {
        enter(SupportPhase::waiting);
        status_ = support_text::kWaiting;
      }
    });
    retireTimer(services_.scheduler, unattendedReconnectTimer_);
    unattendedRetrySeconds_ = 5;
    starting_ = false;
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }

  // Closing the screen ends a start quietly: disposal already stopped
  // capture and closed the relay, and there is nobody to tell.
  if (!isMounted(life)) co_return;
  std::exception_ptr teardownFailure;
  if (enrolled) {
    try {
      auto stopping = stopResources();
      co_await std::move(stopping);
    } catch (...) {
      teardownFailure = std::current_exception();
    }
    if (!isMounted(life)) co_return;
  }
  setState([&] {
    enter(SupportPhase::error);
    status_ = friendlyError(failure);
  });
  starting_ = false;
  // A teardown that failed still leaves nothing running: unattended access
  // keeps trying on its usual delays.
  if (unattended) scheduleUnattendedReconnect();
  if (teardownFailure) std::rethrow_exception(teardownFailure);
}

// ---- Stop support and teardown ------------------------------------------------------

engine::Task<void> SupportSession::stopSupport() {
  retireTimer(services_.scheduler, unattendedReconnectTimer_);
  setState([this] {
    enter(SupportPhase::idle);
    authorized_ = false;
    status_ = support_text::kDisconnected;
    messages_.clear();
    transferStatus_.reset();
    technicianNote_.reset();
    dropTransferProgress();
  });
  // A teardown failure is not shown: the session already reads as ended.
  auto stopping = stopResources();
  co_await std::move(stopping);
}

// Releases input, stops capture, closes the relay and drops the picture
// subscription, in that order. Every step is attempted even when an earlier
// one fails or the host does not answer, so the relay is always closed; the
// first failure is passed on afterwards.
engine::Task<void> SupportSession::stopResources() {
  auto host = home_.hostBridge;
  auto relay = home_.relayClient;
  auto waits = waits_;
  ++captureGeneration_;
  technicianConnected_ = false;
  recoveringCapture_ = false;
  capturing_ = false;
  streamSettings_.reset();
  pendingStreamSettings_.reset();
  std::optional<engine::Subscription> pictures = std::exchange(frameSubscription_, std::nullopt);
  const Life life = this->life();
  const std::int64_t session = sessionSerial_;
  auto done = std::make_shared<engine::Completer<void>>(services_.scheduler);
  teardown_ = done;

  try {
    auto releasing = waits->withTimeLimit(releaseInput(), kHostTeardownLimit, "the host did not release input in time");
    co_await std::move(releasing);
  } catch (...) {
    // Releasing is best effort; capture and the relay still stop.
  }
  std::exception_ptr failure;
  try {
    auto stopping =
        waits->withTimeLimit(host->stopCapture(), kHostTeardownLimit, "the host did not stop capture in time");
    co_await std::move(stopping);
  } catch (...) {
    failure = std::current_exception();
  }
  // A session started since is not this teardown's to close (closing the
  // screen has already closed everything).
  if (isMounted(life) && session == sessionSerial_) {
    try {
      auto disconnecting = relay->disconnect();
      co_await std::move(disconnecting);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (pictures) pictures->cancel();
  done->complete();
  if (failure) std::rethrow_exception(failure);
}

// ---- relay events ----------------------------------------------------------------------

void SupportSession::handleRelayEvent(const RelayEvent& event) {
  if (!mounted()) return;
  std::visit(RelayEventVisitor{
                 [this](const relay_event::TechnicianConnected&) { technicianJoined(); },
                 [this](const relay_event::TechnicianDisconnected&) { technicianLeft(); },
                 [this](const relay_event::ChatReceived& chat) {
                   setState([&] { messages_.append(ChatMessage{false, chat.text}); });
                 },
                 [this](const relay_event::TechnicianStatus& status) {
                   // The technician's words, never the agent's: they go to a line of their own.
                   setState([&] {
                     std::string note = technicianNoteText(status.text);
                     if (!note.empty()) technicianNote_ = std::move(note);
                   });
                 },
                 [this](const relay_event::StreamSettingsReceived& settings) {
                   engine::detach(applyStreamSettings(settings.settings), "applying the technician's input");
                 },
                 [this](const relay_event::InputReceived& input) {
                   engine::detach(applyInput(input.record), "applying the technician's input");
                 },
                 [this](const relay_event::ClipboardReadRequest& request) {
                   engine::detach(serveClipboardRead(request), "serving a clipboard request");
                 },
                 [this](const relay_event::ClipboardWriteRequest& request) {
                   engine::detach(serveClipboardWrite(request), "serving a clipboard request");
                 },
                 [this](const relay_event::FileOffer& offer) {
                   if (unattended_) {
                     engine::detach(rejectUnattendedFile(offer.id), "declining a file offer");
                   } else {
                     queueIncomingFile(offer);
                   }
                   setState([&] { transferStatus_ = offer.text; });
                 },
                 [this](const relay_event::FileNotice& notice) { setState([&] { transferStatus_ = notice.text; }); },
                 [this](const relay_event::RelayDisconnected& lost) {
                   engine::detach(handleRelayLoss(lost.message), "ending a lost session");
                 },
             },
             event);
}

void SupportSession::technicianJoined() {
  setState([this] {
    technicianConnected_ = true;
    enter(SupportPhase::connected);
    status_ = frameSubscription_ ? support_text::kStartingScreenSharing : support_text::kTechnicianConnected;
  });
  engine::detach(startCaptureForTechnician(), "starting capture for the technician");
}

void SupportSession::technicianLeft() {
  setState([this] {
    technicianConnected_ = false;
    if (isSessionActive(phase_)) {
      enter(SupportPhase::waiting);
      status_ = support_text::kWaiting;
    }
  });
  engine::detach(stopCaptureForTechnician(), "stopping capture after the technician left");
}

// ---- the desktop shortcut -------------------------------------------------------------

engine::Task<void> SupportSession::createDesktopShortcut() {
  if (creatingShortcut_) co_return;
  const Life life = this->life();
  auto host = home_.hostBridge;
  setState([this] {
    creatingShortcut_ = true;
    status_ = support_text::kCreatingShortcut;
  });
  std::exception_ptr failure;
  try {
    auto creating = host->createDesktopShortcut();
    co_await std::move(creating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isMounted(life)) co_return;
  setState([&] {
    status_ = failure ? friendlyError(failure) : std::string(support_text::kShortcutCreated);
    creatingShortcut_ = false;
  });
}

}  // namespace tolmira
