#pragma once
// The H.264 frame record: a 12-byte header ("TLH2", key-frame flag, a reserved
// byte, width and height as 16-bit big-endian numbers, two reserved bytes)
// and one Annex B access unit. A key frame's access unit starts with the
// sequence and picture parameter sets, so every record decodes on its own.

#include <cstdint>
#include <optional>
#include <vector>

#include "os/h264_compression.h"

namespace tolmira::host {

// The record of one encoded sample, or nothing when the sample holds no
// usable picture (no data, a broken length field, nothing to send, a size
// that does not fit 16 bits).
std::optional<std::vector<std::uint8_t>> makeH264FrameRecord(const os::EncodedSample& sample, int width, int height);

// A sample is a key frame unless its first attachment says not-sync = true.
bool isSyncSample(const os::EncodedSample& sample);

}  // namespace tolmira::host
