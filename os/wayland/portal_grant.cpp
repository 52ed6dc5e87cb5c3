#include "os/portal_grant.h"

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <optional>

#include "os/wayland/portal_session.h"

namespace tolmira::os {

using wayland::MutterBus;
using wayland::PortalCancel;
using wayland::PortalRefusal;
using wayland::PortalSession;

PortalGrantAnswer askPortalToKeepGrant() {
  // The command line asks before the program's own application object
  // exists; the bus delivers the dialog's answer only through one.
  std::optional<QCoreApplication> application;
  static int argc = 1;
  static char name[] = "tolmira-support";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) application.emplace(argc, argv);

  if (!PortalSession::available()) return {PortalGrantAnswer::Outcome::failed, {}, "the desktop portal is not running"};
  PortalCancel never;
  // A person is there to answer, as in a customer's own run.
  auto opened = PortalSession::open(std::make_shared<MutterBus>(), never, std::chrono::minutes(2));
  if (auto* refusal = std::get_if<PortalRefusal>(&opened)) {
    if (refusal->declined) return {PortalGrantAnswer::Outcome::declined, {}, refusal->reason};
    return {PortalGrantAnswer::Outcome::failed, {}, refusal->reason};
  }
  const auto session = std::get<std::shared_ptr<PortalSession>>(std::move(opened));
  // Unattended access drives the desktop too: the screen alone is not enough.
  if (!session->inputAllowed()) {
    return {PortalGrantAnswer::Outcome::declined, {}, "remote control was not allowed"};
  }
  if (session->restoreToken().empty()) return {PortalGrantAnswer::Outcome::notKept, {}, {}};
  return {PortalGrantAnswer::Outcome::kept, session->restoreToken(), {}};
}

}  // namespace tolmira::os
