#include "app/platform/host_bridge.h"

namespace tolmira {

HostBridge::~HostBridge() = default;

}  // namespace tolmira
