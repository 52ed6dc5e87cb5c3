#pragma once
// The system clipboard's plain text, as the session reads and writes it for
// the technician.

#include <optional>
#include <string>

#include "engine/async/task.h"

namespace tolmira {

class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  // The clipboard's plain text; nothing when it holds no text.
  virtual engine::Task<std::optional<std::string>> readText() = 0;
  // Replaces the clipboard's content with plain text.
  virtual engine::Task<void> writeText(std::string text) = 0;
};

}  // namespace tolmira
