#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/text_clipboard/text_clipboard.h"

namespace fakes {

class FakeTextClipboard final : public tolmira::TextClipboard {
 public:
  engine::Task<std::optional<std::string>> readText() override { co_return std::optional<std::string>(text); }
  engine::Task<void> writeText(std::string value) override {
    writes.push_back(value);
    text = std::move(value);
    co_return;
  }

  std::optional<std::string> text;
  std::vector<std::string> writes;
};

}  // namespace fakes
