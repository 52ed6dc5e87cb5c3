#pragma once
// Names shared by the app library and the host for the two channels between
// them. Header-only: both deliverables include it and neither links the other.

namespace tolmira::contract {

inline constexpr const char* kHostChannel = "com.tolmira.support/host";
inline constexpr const char* kFramesChannel = "com.tolmira.support/frames";

}  // namespace tolmira::contract
