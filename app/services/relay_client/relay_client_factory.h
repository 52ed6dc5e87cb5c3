#pragma once
// Builds the relay client the app runs with.

#include <memory>

#include "app/services/relay_client/relay_client.h"
#include "engine/scheduler.h"

namespace tolmira {

// Settings from the config file and the environment (relay_settings.h),
// certificate trust from the system store plus SSL_CERT_FILE, Qt's HTTPS and
// WebSocket underneath. Invalid settings surface when enrollment starts.
std::unique_ptr<RelayClient> makeRelayClient(engine::Scheduler& scheduler);

}  // namespace tolmira
