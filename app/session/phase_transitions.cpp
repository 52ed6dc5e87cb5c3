#include "app/session/phase_transitions.h"

#include <array>
#include <iostream>

namespace tolmira {

namespace {

struct Transition {
  SupportPhase from;
  SupportPhase to;
};

using P = SupportPhase;

// The session's phases and how it moves between them, top to bottom.
constexpr std::array kTransitions{
    // Start support (also an unattended start) from a resting phase.
    Transition{P::idle, P::requestingPermission},
    Transition{P::error, P::requestingPermission},
    // Permissions satisfied, then the relay connected.
    Transition{P::requestingPermission, P::connecting},
    Transition{P::connecting, P::waiting},
    // A technician joins, from any phase (even while the relay is still
    // connecting; a late join after a stop shows Stop support, which ends it),
    // and leaves.
    Transition{P::idle, P::connected},
    Transition{P::error, P::connected},
    Transition{P::requestingPermission, P::connected},
    Transition{P::connecting, P::connected},
    Transition{P::waiting, P::connected},
    Transition{P::connected, P::waiting},
    // A start that fails, a relay lost, sharing stopped on this computer.
    Transition{P::requestingPermission, P::error},
    Transition{P::connecting, P::error},
    Transition{P::waiting, P::error},
    Transition{P::connected, P::error},
    // Stop support, from any phase.
    Transition{P::requestingPermission, P::idle},
    Transition{P::connecting, P::idle},
    Transition{P::waiting, P::idle},
    Transition{P::connected, P::idle},
    Transition{P::error, P::idle},
};

RefusedTransitionHandler& refusedHandler() {
  static RefusedTransitionHandler handler;
  return handler;
}

}  // namespace

bool isPhaseTransitionAllowed(SupportPhase from, SupportPhase to) {
  if (from == to) return true;
  for (const Transition& transition : kTransitions)
    if (transition.from == from && transition.to == to) return true;
  return false;
}

void setRefusedTransitionHandler(RefusedTransitionHandler handler) { refusedHandler() = std::move(handler); }

void reportRefusedTransition(SupportPhase from, SupportPhase to) {
  if (refusedHandler()) {
    refusedHandler()(from, to);
    return;
  }
  std::cerr << "Tolmira Support: refused a session phase change from " << supportPhaseName(from) << " to "
            << supportPhaseName(to) << '\n';
}

}  // namespace tolmira
