// The session: start-up reads, Start support, Stop support, teardown and the
// routing of relay events.

#include <chrono>

#include "app/main/support_home.h"
#include "app/main/support_texts.h"
#include "app/main/technician_note.h"
#include "app/services/state_error.h"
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

engine::Task<void> _SupportHomeState::_loadCustomerName() {
  const Life life = _life();
  auto store = widget_.customerNameStore;
  auto waits = waits_;
  try {
    auto loading = waits->withTimeLimit(store->load(), kStartUpReadLimit, "the customer name did not load in time");
    const std::string loaded = co_await std::move(loading);
    if (!_isMounted(life)) co_return;
    // A name typed while the store was answering stays.
    if (_nameController.text().isEmpty()) _nameController.setText(QString::fromStdString(loaded));
  } catch (...) {
    // Without a stored name the field simply stays as it is.
  }
  if (_isMounted(life)) setState([this] { _customerNameLoaded = true; });
}

engine::Task<void> _SupportHomeState::_loadCapabilities() {
  const Life life = _life();
  try {
    auto reading = _readCapabilities();
    const HostCapabilities capabilities = co_await std::move(reading);
    if (!_isMounted(life)) co_return;
    if (capabilities.unattended) _beginUnattendedMode(capabilities);
  } catch (...) {
    if (_isMounted(life) && !_starting && _phase == SupportPhase::idle)
      setState([this] { _status = support_text::kComputerDetailsUnavailable; });
  }
  if (_isMounted(life)) setState([this] { _loadingCapabilities = false; });
}

// Everybody who asks while a request runs shares its one host call.
engine::Task<HostCapabilities> _SupportHomeState::_readCapabilities() {
  if (_capabilitiesRequest) return awaitCapabilities(*_capabilitiesRequest);
  engine::Completer<HostCapabilities> request(services_.scheduler);
  _capabilitiesRequest = request;
  engine::detach(_requestCapabilities(request), "reading the computer's details");
  return awaitCapabilities(request);
}

engine::Task<void> _SupportHomeState::_requestCapabilities(engine::Completer<HostCapabilities> request) {
  const Life life = _life();
  auto host = widget_.hostBridge;
  auto waits = waits_;
  try {
    auto reading = waits->withTimeLimit(host->capabilities(), kStartUpReadLimit,
                                        std::string(support_text::kComputerDetailsTimeout));
    const HostCapabilities capabilities = co_await std::move(reading);
    if (_isMounted(life)) {
      setState([&] { _capabilities = capabilities; });
      _capabilitiesRequest.reset();
    }
    request.complete(capabilities);
  } catch (...) {
    if (_isMounted(life)) _capabilitiesRequest.reset();
    request.completeError(std::current_exception());
  }
}

void _SupportHomeState::_customerNameChanged() {
  // Nothing changes but what the Start support button makes of the name.
  setState({});
}

// ---- Start support ---------------------------------------------------------------

engine::Task<HostPermissions> _SupportHomeState::_readPermissions(const std::shared_ptr<HostBridge>& host,
                                                                  bool unattended) {
  // Unattended runs have nobody to answer a prompt: they read the state as it is.
  auto reading = unattended ? host->permissions() : host->requestPermissions();
  return waits_->withTimeLimit(std::move(reading), unattended ? kPermissionReadLimit : kPermissionRequestLimit,
                               std::string(support_text::kPermissionsTimeout));
}

engine::Task<void> _SupportHomeState::_start(bool unattended) {
  if (_starting || (!unattended && !_authorized) || isSessionActive(_phase)) co_return;
  _starting = true;
  const Life life = _life();
  auto host = widget_.hostBridge;
  auto relay = widget_.relayClient;
  auto store = widget_.customerNameStore;
  auto waits = waits_;

  const std::string name = normalizeCustomerName(_nameController.text().toStdString());
  if (name.empty()) {
    setState([this] { _status = support_text::kEnterName; });
    _nameFocus.requestFocus();
    _starting = false;
    co_return;
  }
  _nameController.setText(QString::fromStdString(name));
  setState([this] {
    enter(SupportPhase::requestingPermission);
    _status = support_text::kCheckingPermissions;
  });
  // The previous session's teardown ends first: its disconnect would
  // otherwise close the connection this run is about to open.
  while (_teardown && !_teardown->isCompleted()) {
    auto previous = _teardown;
    co_await previous->future();
    if (!_isMounted(life)) co_return;
  }
  ++_sessionSerial;

  try {
    auto saving = waits->withTimeLimit(store->save(name), kNameSaveLimit, "the customer name was not saved in time");
    co_await std::move(saving);
  } catch (...) {
    // A name that could not be remembered is typed again next time; support goes on.
  }
  if (!_isMounted(life)) co_return;

  bool enrolled = false;
  std::exception_ptr failure;
  try {
    HostCapabilities capabilities;
    if (_capabilities) {
      capabilities = *_capabilities;
    } else {
      auto reading = _readCapabilities();
      capabilities = co_await std::move(reading);
      if (!_isMounted(life)) co_return;
    }

    if (capabilities.screenShare) {
      auto reading = _readPermissions(host, unattended);
      const HostPermissions permissions = co_await std::move(reading);
      if (!_isMounted(life)) co_return;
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
      _status = support_text::kCreatingSession;
    });
    auto enrolling = relay->enroll(name, capabilities.deviceName, capabilities.platform);
    Enrollment enrollment = co_await std::move(enrolling);
    // Closing the screen has already ended whatever this run started.
    if (!_isMounted(life)) co_return;
    enrolled = true;

    if (capabilities.screenShare) {
      auto onPicture = [relay, life](engine::Bytes picture) {
        if (_isMounted(life)) engine::detach(relay->sendFrame(std::move(picture)), "forwarding a picture");
      };
      auto onStreamError = [this, life](std::exception_ptr error) {
        if (_isMounted(life)) _handleCaptureStreamError(std::move(error));
      };
      _frameSubscription = host->frames().listenOwning(std::move(onPicture), std::move(onStreamError));
    }

    auto connecting = relay->connect(std::move(enrollment));
    co_await std::move(connecting);
    if (!_isMounted(life)) {
      // The screen closed while the relay was connecting: a connection that
      // still came up must not outlive it.
      engine::detach(relay->disconnect(), "closing a relay connection made after the screen closed");
      co_return;
    }

    setState([&] {
      _capabilities = capabilities;
      // A technician who joined during the connect has already made it `connected`.
      if (_phase == SupportPhase::connecting) {
        enter(SupportPhase::waiting);
        _status = support_text::kWaiting;
      }
    });
    retireTimer(services_.scheduler, _unattendedReconnectTimer);
    _unattendedRetrySeconds = 5;
    _starting = false;
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }

  // Closing the screen ends a start quietly: disposal already stopped
  // capture and closed the relay, and there is nobody to tell.
  if (!_isMounted(life)) co_return;
  std::exception_ptr teardownFailure;
  if (enrolled) {
    try {
      auto stopping = _stopResources();
      co_await std::move(stopping);
    } catch (...) {
      teardownFailure = std::current_exception();
    }
    if (!_isMounted(life)) co_return;
  }
  setState([&] {
    enter(SupportPhase::error);
    _status = _friendlyError(failure);
  });
  _starting = false;
  // A teardown that failed still leaves nothing running: unattended access
  // keeps trying on its usual delays.
  if (unattended) _scheduleUnattendedReconnect();
  if (teardownFailure) std::rethrow_exception(teardownFailure);
}

// ---- Stop support and teardown ------------------------------------------------------

engine::Task<void> _SupportHomeState::_stop() {
  retireTimer(services_.scheduler, _unattendedReconnectTimer);
  setState([this] {
    enter(SupportPhase::idle);
    _authorized = false;
    _status = support_text::kDisconnected;
    _messages.clear();
    _transferStatus.reset();
    _technicianNote.reset();
    _dropTransferProgress();
  });
  // A teardown failure is not shown: the session already reads as ended.
  auto stopping = _stopResources();
  co_await std::move(stopping);
}

// Releases input, stops capture, closes the relay and drops the picture
// subscription, in that order. Every step is attempted even when an earlier
// one fails or the host does not answer, so the relay is always closed; the
// first failure is passed on afterwards.
engine::Task<void> _SupportHomeState::_stopResources() {
  auto host = widget_.hostBridge;
  auto relay = widget_.relayClient;
  auto waits = waits_;
  ++_captureGeneration;
  _technicianConnected = false;
  _recoveringCapture = false;
  _capturing = false;
  _streamSettings.reset();
  _pendingStreamSettings.reset();
  std::optional<engine::Subscription> pictures = std::exchange(_frameSubscription, std::nullopt);
  const Life life = _life();
  const std::int64_t session = _sessionSerial;
  auto done = std::make_shared<engine::Completer<void>>(services_.scheduler);
  _teardown = done;

  try {
    auto releasing =
        waits->withTimeLimit(_releaseInput(), kHostTeardownLimit, "the host did not release input in time");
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
  if (_isMounted(life) && session == _sessionSerial) {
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

void _SupportHomeState::_handleRelayEvent(const RelayEvent& event) {
  if (!mounted()) return;
  switch (event.type) {
    case RelayEventType::input:
    case RelayEventType::streamSettings:
      engine::detach(_applyHostEvent(event), "applying the technician's input");
      return;
    case RelayEventType::clipboardRead:
    case RelayEventType::clipboardWrite:
      engine::detach(_applyClipboardEvent(event), "serving a clipboard request");
      return;
    case RelayEventType::relayDisconnected:
      engine::detach(_handleRelayLoss(event.text), "ending a lost session");
      return;
    default:
      break;
  }

  if (event.type == RelayEventType::file && event.data) {
    const engine::Value* kind = event.data->find("event");
    if (kind && kind->isString() && kind->asString() == "offer") {
      const engine::Value* id = event.data->find("id");
      if (_unattended && id && id->isString()) {
        engine::detach(_rejectUnattendedFile(id->asString()), "declining a file offer");
      } else {
        _queueIncomingFile(*event.data);
      }
    }
  }

  setState([&] {
    switch (event.type) {
      case RelayEventType::technicianConnected:
        _technicianConnected = true;
        enter(SupportPhase::connected);
        _status = _frameSubscription ? support_text::kStartingScreenSharing : support_text::kTechnicianConnected;
        break;
      case RelayEventType::technicianDisconnected:
        _technicianConnected = false;
        if (isSessionActive(_phase)) {
          enter(SupportPhase::waiting);
          _status = support_text::kWaiting;
        }
        break;
      case RelayEventType::chat:
        if (event.text) _messages.append(ChatMessage{false, *event.text});
        break;
      case RelayEventType::status:
        // The technician's words, never the agent's: they go to a line of their own.
        if (event.text) {
          std::string note = technicianNoteText(*event.text);
          if (!note.empty()) _technicianNote = std::move(note);
        }
        break;
      case RelayEventType::file:
        _transferStatus = event.text;
        break;
      default:
        break;
    }
  });

  if (event.type == RelayEventType::technicianConnected) {
    engine::detach(_startCaptureForTechnician(), "starting capture for the technician");
  } else if (event.type == RelayEventType::technicianDisconnected) {
    engine::detach(_stopCaptureForTechnician(), "stopping capture after the technician left");
  }
}

}  // namespace tolmira
