#pragma once
// Every operating-system service the host uses, made together, so that a test
// swaps the whole desktop for fakes in one line and another desktop is one
// more factory.
//
// Destruction runs bottom-up: the queues go first (the capture queue finishes
// its work, which may still use the services above it), the main queue last.

#include <memory>

#include "os/bundle.h"
#include "os/computer_name.h"
#include "os/desktop_clipboard.h"
#include "os/h264_compression.h"
#include "os/input_poster.h"
#include "os/jpeg_encoder.h"
#include "os/keep_awake.h"
#include "os/main_queue.h"
#include "os/permissions.h"
#include "os/screen_capturer.h"
#include "os/serial_queue.h"
#include "os/user_folders.h"

namespace tolmira::os {

struct DesktopServices {
  std::unique_ptr<MainQueue> mainQueue;
  std::unique_ptr<ScreenCapturer> capturer;
  std::unique_ptr<JpegEncoder> jpeg;
  std::unique_ptr<CompressionSessionFactory> h264;
  std::unique_ptr<InputPoster> input;
  // May be null: the copy and paste shortcuts then go to the desktop as keys.
  std::unique_ptr<DesktopClipboard> clipboard;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<ComputerName> computerName;
  std::unique_ptr<KeepAwake> keepAwake;
  std::unique_ptr<Bundle> bundle;
  std::unique_ptr<UserFolders> userFolders;
  // Off-main work: blocking look-ups (the computer name).
  std::unique_ptr<SerialQueue> backgroundQueue;
  // Capture, scaling, JPEG and H.264 submission; created last, destroyed first.
  std::unique_ptr<SerialQueue> captureQueue;
};

// The services of the desktop this session runs on: a Wayland session gets
// the Wayland backend, any other the X11 desktop named by $DISPLAY. On
// Wayland a customer's own run goes through the desktop portal where there is
// one, so the desktop's share dialog asks; an `unattendedRun` has nobody to
// answer it and uses GNOME's own interfaces. Call on the main thread, with a
// Qt application running.
DesktopServices makeLinuxDesktopServices(bool unattendedRun = false);

// Only the permission checks of that desktop, for the unattended-access
// commands that run without a window.
std::unique_ptr<Permissions> makeDesktopPermissions();

}  // namespace tolmira::os
