#include "app/session/support_phase.h"

namespace tolmira {

const char* supportPhaseName(SupportPhase phase) {
  switch (phase) {
    case SupportPhase::idle:
      return "idle";
    case SupportPhase::requestingPermission:
      return "requestingPermission";
    case SupportPhase::connecting:
      return "connecting";
    case SupportPhase::waiting:
      return "waiting";
    case SupportPhase::connected:
      return "connected";
    case SupportPhase::error:
      return "error";
  }
  return "unknown";
}

}  // namespace tolmira
