#pragma once
// The far end of the pacing measurement, run as a child process so its own
// buffers do not count against the client: a TLS WebSocket server that greets
// the client's "hello" with "technician.connected" and acknowledges each video
// packet after a fixed delay.

#include <QString>

namespace tolmira::bench {

inline constexpr const char* kPeerSessionId = "bench-session";

// Serves one client; prints its port on standard output, then, when the
// client goes away, the number of frames it received, and returns.
int runSlowAckPeer(const QString& certificatePath, const QString& keyPath, int ackDelayMs);

}  // namespace tolmira::bench
