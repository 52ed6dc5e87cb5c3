#pragma once
// The app library's one way to the operating system: capabilities,
// permissions, screen capture, stream settings, input, the desktop shortcut
// and the stream of encoded pictures. Callers depend on this interface only,
// so tests can put a fake in its place.

#include "app/platform/host_capabilities.h"
#include "app/platform/host_permissions.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/task.h"
#include "engine/value.h"

namespace tolmira {

// Every operation completes when the host has answered and fails with the
// host's error reply (engine::PlatformError: code, message, details) or with
// engine::MissingHandlerError when the host has no handler. No operation
// applies a timeout of its own: callers that need one add it.
class HostBridge {
 public:
  virtual ~HostBridge();

  virtual engine::Task<HostCapabilities> capabilities() = 0;
  // The current state; asks nothing of the user.
  virtual engine::Task<HostPermissions> permissions() = 0;
  // Shows the system prompts and answers at once, without awaiting the user.
  virtual engine::Task<HostPermissions> requestPermissions() = 0;
  // Completes once capture runs, so pictures will flow on `frames`.
  virtual engine::Task<void> startCapture(bool locallyAuthorized, bool unattended) = 0;
  // The nine stream settings, passed on as given.
  virtual engine::Task<void> configureStream(engine::ValueMap settings) = 0;
  // Safe to call when nothing runs.
  virtual engine::Task<void> stopCapture() = 0;
  // One input record, passed on as given; applied before completion.
  virtual engine::Task<void> injectInput(engine::ValueMap event) = 0;
  // Releases every held button and key. A host without a handler has nothing
  // held, so that case completes normally and teardown goes on.
  virtual engine::Task<void> releaseInput() = 0;
  virtual engine::Task<void> createDesktopShortcut() = 0;
  // A new broadcast stream per call. Each byte array is one encoded picture;
  // capture stops arrive as engine::PlatformError error events and do not end
  // the stream.
  virtual engine::Stream<engine::Bytes> frames() = 0;
};

}  // namespace tolmira
