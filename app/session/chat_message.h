#pragma once

#include <string>

namespace tolmira {

// One line of the chat.
struct ChatMessage {
  bool local = false;  // sent by the customer
  std::string text;
};

}  // namespace tolmira
