#include "app/services/text_clipboard/system_text_clipboard.h"

namespace tolmira {

SystemTextClipboard::SystemTextClipboard(engine::Messenger::Endpoint& app) : clipboard_(app) {}

engine::Task<std::optional<std::string>> SystemTextClipboard::readText() { return clipboard_.getText(); }

engine::Task<void> SystemTextClipboard::writeText(std::string text) { return clipboard_.setText(std::move(text)); }

}  // namespace tolmira
