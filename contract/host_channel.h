#pragma once
// Names shared by the app library and the host for the two channels between
// them. Header-only: both deliverables include it and neither links the other.
//
// The app library calls methods on the host channel and the host answers; the
// host pushes encoded pictures and capture-stop errors on the frames channel
// while the app library listens. Values are the engine's: null, booleans,
// integers, strings, byte arrays and string-keyed maps.

namespace tolmira::contract {

inline constexpr const char* kHostChannel = "com.tolmira.support/host";
inline constexpr const char* kFramesChannel = "com.tolmira.support/frames";

}  // namespace tolmira::contract
