#pragma once
// How long a network wait may take before it fails: enrollment's answer, and
// the relay's TLS and WebSocket handshake. Generous, so a slow network gets
// there long before; only a peer that has stopped answering reaches it, and
// the customer then gets the socket error they already understand instead of
// a "Start support" that never ends.

#include <chrono>
#include <string>

#include "engine/scheduler.h"

namespace tolmira {

inline constexpr engine::Micros kNetworkWaitLimit = std::chrono::seconds(60);

// The message of the SocketError a wait that ran out of time fails with.
inline std::string noAnswerWithin(engine::Micros limit) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  return milliseconds % 1000 == 0 ? "no answer within " + std::to_string(milliseconds / 1000) + " seconds"
                                  : "no answer within " + std::to_string(milliseconds) + " milliseconds";
}

}  // namespace tolmira
