#pragma once
// TEMPORARY, to be removed: stand-ins for os::makeX11Permissions and
// os::makeLinuxComputerName until their Linux implementations land on this
// branch. Replace the two calls in system_services.cpp with those and delete
// this file and its .cpp.

#include <memory>

#include "os/computer_name.h"
#include "os/permissions.h"

namespace tolmira::host::temporary {

std::unique_ptr<os::Permissions> makeX11Permissions();
std::unique_ptr<os::ComputerName> makeLinuxComputerName();

}  // namespace tolmira::host::temporary
