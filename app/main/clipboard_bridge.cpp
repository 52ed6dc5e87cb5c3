// Clipboard bridging: the technician's requests to read, copy, write and
// paste text on this computer.
//
// TO BUILD ON: this is the place for the full clipboard bridge. Until it is
// here, every request that names itself is answered "unavailable", so the
// technician's console never waits for an answer that will not come.

#include "app/main/support_home.h"

namespace tolmira {

engine::Task<void> _SupportHomeState::_applyClipboardEvent(RelayEvent event) {
  if (!event.data) co_return;
  const engine::Value* id = event.data->find("id");
  if (!id || !id->isString()) co_return;  // nothing to answer to
  auto relay = widget_.relayClient;
  try {
    auto answering = relay->sendClipboardResult(id->asString(), false, std::string("unavailable"));
    co_await std::move(answering);
  } catch (...) {
    // An answer that cannot be sent is not retried.
  }
}

}  // namespace tolmira
