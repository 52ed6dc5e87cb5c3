#include "app/platform/host_capabilities.h"

#include "app/platform/host_reply_fields.h"
#include "contract/capability_keys.h"

namespace tolmira {

HostCapabilities HostCapabilities::fromMap(const engine::ValueMap& map) {
  namespace key = contract::capability;
  HostCapabilities c;  // starts with the defaults
  c.platform = host_reply::stringOr(map, key::kPlatform, c.platform);
  c.deviceName = host_reply::stringOr(map, key::kDeviceName, c.deviceName);
  c.screenShare = host_reply::boolOr(map, key::kScreenShare, c.screenShare);
  c.remoteControl = host_reply::boolOr(map, key::kRemoteControl, c.remoteControl);
  c.unattended = host_reply::boolOr(map, key::kUnattended, c.unattended);
  c.unattendedName = host_reply::stringOr(map, key::kUnattendedName, c.unattendedName);
  return c;
}

}  // namespace tolmira
