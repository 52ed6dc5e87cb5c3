#pragma once
// Where partial downloads were made, kept in a small file of the app's own,
// so that a later start can remove what a crash or a kill left behind. Only
// files of our own name form in a recorded folder are ever removed, and only
// when no running download holds them.
//
// Both operations block on the file system: run them on the file worker, in
// order, so the record is only ever touched by one thread.

#include <string>

namespace tolmira {

// "$XDG_CONFIG_HOME/tolmira-support/partial-downloads" (XDG_CONFIG_HOME
// defaults to ~/.config): one folder per line.
std::string defaultPartialDownloadRecordPath();

// Adds `folder` to the record at `recordPath` unless it is there already.
// Never fails: a folder that could not be recorded is only not swept later.
void rememberPartialDownloadFolder(const std::string& recordPath, const std::string& folder) noexcept;

// Deletes the leftover partial downloads in every recorded folder, then keeps
// in the record only the folders where some are left (held by a running
// download, or not deletable). Never fails.
void sweepPartialDownloads(const std::string& recordPath) noexcept;

}  // namespace tolmira
