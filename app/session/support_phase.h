#pragma once

namespace tolmira {

// Where the support session stands.
enum class SupportPhase { idle, requestingPermission, connecting, waiting, connected, error };

// A technician can reach this computer (or is about to).
constexpr bool isSessionActive(SupportPhase phase) {
  return phase == SupportPhase::waiting || phase == SupportPhase::connected;
}

// Name, consent and Start support are locked.
constexpr bool isBusy(SupportPhase phase) { return phase != SupportPhase::idle && phase != SupportPhase::error; }

const char* supportPhaseName(SupportPhase phase);

}  // namespace tolmira
