// Chat and files: the panel behind the "Chat and files" button and the
// answers to files the technician offers.
//
// TO BUILD ON: this is the place for the chat and files panel and the save
// dialog for offered files. Until they are here, the button opens nothing and
// every offered file is declined at once, so the technician is not left
// waiting and nothing lands on this computer unasked.

#include "app/main/support_home.h"

namespace tolmira {

engine::Task<void> _SupportHomeState::_openChatAndFiles() { co_return; }

engine::Task<void> _SupportHomeState::_chooseIncomingFile(engine::ValueMap data) {
  const engine::Value* id = data.find("id");
  const engine::Value* name = data.find("name");
  if (!id || !id->isString() || !name || !name->isString()) co_return;
  const Life life = _life();
  auto relay = widget_.relayClient;
  try {
    auto declining = relay->rejectFile(id->asString());
    co_await std::move(declining);
  } catch (...) {
    // The offer goes with the connection anyway.
  }
  if (_isMounted(life)) setState([&] { _transferStatus = name->asString() + " was declined."; });
}

// Nobody is at the keyboard to choose where a file goes: it is declined.
engine::Task<void> _SupportHomeState::_rejectUnattendedFile(std::string id) {
  auto relay = widget_.relayClient;
  try {
    auto declining = relay->rejectFile(std::move(id));
    co_await std::move(declining);
  } catch (...) {
    // Nothing to tell anybody.
  }
}

}  // namespace tolmira
