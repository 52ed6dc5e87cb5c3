#pragma once
// The chat history of one session, oldest first, bounded: a technician who
// sends lines without end cannot grow it, or the panel that shows it, for ever.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "app/session/chat_message.h"

namespace tolmira {

class ChatHistory {
 public:
  // Lines kept; older ones give way.
  static constexpr std::size_t kMaxLines = 500;

  void append(ChatMessage message) {
    lines_.push_back(std::move(message));
    ++end_;
    if (lines_.size() > kMaxLines) lines_.pop_front();
  }
  void clear() { lines_.clear(); }

  const std::deque<ChatMessage>& lines() const { return lines_; }
  // Every line ever appended has a number, counting on across clears, so a
  // view can tell which of the lines it shows are gone and which are new.
  std::int64_t firstNumber() const { return end_ - static_cast<std::int64_t>(lines_.size()); }
  std::int64_t endNumber() const { return end_; }
  const ChatMessage& byNumber(std::int64_t number) const {
    return lines_[static_cast<std::size_t>(number - firstNumber())];
  }

 private:
  std::deque<ChatMessage> lines_;
  std::int64_t end_ = 0;
};

}  // namespace tolmira
