#include "app/platform/host_permissions.h"

#include "app/platform/host_reply_fields.h"
#include "contract/permission_keys.h"

namespace tolmira {

HostPermissions HostPermissions::fromMap(const engine::ValueMap& map) {
  namespace key = contract::permission;
  HostPermissions p;  // starts with the defaults
  p.screenRecording = host_reply::boolOr(map, key::kScreenRecording, p.screenRecording);
  p.accessibility = host_reply::boolOr(map, key::kAccessibility, p.accessibility);
  p.askedInDialog = host_reply::boolOr(map, key::kAskedInDialog, p.askedInDialog);
  return p;
}

}  // namespace tolmira
