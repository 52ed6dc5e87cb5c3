#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/text_clipboard/text_clipboard.h"

namespace fakes {

// A clipboard in memory. Reads and writes can be made to fail, and a test can
// act before each read, as an application copying on its own time would.
class FakeTextClipboard final : public tolmira::TextClipboard {
 public:
  engine::Task<std::optional<std::string>> readText() override {
    ++reads;
    if (beforeRead) beforeRead(reads);
    if (readFailure) std::rethrow_exception(readFailure);
    co_return std::optional<std::string>(text);
  }
  engine::Task<void> writeText(std::string value) override {
    if (writeFailure) std::rethrow_exception(writeFailure);
    writes.push_back(value);
    text = std::move(value);
    co_return;
  }

  std::optional<std::string> text;
  std::vector<std::string> writes;
  int reads = 0;
  std::function<void(int read)> beforeRead;
  std::exception_ptr readFailure;
  std::exception_ptr writeFailure;
};

}  // namespace fakes
