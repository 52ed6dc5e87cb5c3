#pragma once
// Channel names of the toolkit's own plug-ins.

namespace engine::plugins {
inline constexpr const char* kPreferencesChannel = "engine/preferences";
inline constexpr const char* kFileDialogsChannel = "engine/file_dialogs";
inline constexpr const char* kClipboardChannel = "engine/clipboard";
}  // namespace engine::plugins
