#pragma once
// Every move of the support session from one phase to another, in one
// table (phase_transitions.cpp). A move the table lacks is refused.

#include <functional>

#include "app/session/support_phase.h"

namespace tolmira {

// True when the session may go from `from` to `to`; staying is always allowed.
bool isPhaseTransitionAllowed(SupportPhase from, SupportPhase to);

// Told of every refused move. By default a line on standard error; tests
// make it fail the test, so a move the table lacks is never silent there.
using RefusedTransitionHandler = std::function<void(SupportPhase from, SupportPhase to)>;
void setRefusedTransitionHandler(RefusedTransitionHandler handler);
void reportRefusedTransition(SupportPhase from, SupportPhase to);

}  // namespace tolmira
