#pragma once

#include "app/services/text_clipboard/text_clipboard.h"
#include "engine/plugins/clipboard.h"

namespace tolmira {

// The system clipboard through the toolkit's clipboard service.
class SystemTextClipboard final : public TextClipboard {
 public:
  explicit SystemTextClipboard(engine::Messenger::Endpoint& app);

  engine::Task<std::optional<std::string>> readText() override;
  engine::Task<void> writeText(std::string text) override;

 private:
  engine::plugins::Clipboard clipboard_;
};

}  // namespace tolmira
