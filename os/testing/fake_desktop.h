#pragma once
// The whole desktop as fakes, in one line:
//
//   os::testing::FakeDesktop desktop;
//   TolmiraHostBridge bridge(host, desktop.services(), status);
//
// services() hands the fakes over once; the FakeDesktop keeps plain pointers
// to them so the test can script and inspect them. The queues are manual:
// the test runs them (runAll) and moves their clock.

#include "os/desktop_services.h"
#include "os/testing/fake_desktop_basics.h"
#include "os/testing/fake_encoders.h"
#include "os/testing/fake_screen_capturer.h"
#include "os/testing/manual_queues.h"
#include "os/testing/recording_services.h"

namespace tolmira::os::testing {

class FakeDesktop {
 public:
  FakeDesktop() {
    owned_.mainQueue = own(mainQueue);
    owned_.capturer = own(capturer);
    owned_.jpeg = own(jpeg);
    owned_.h264 = own(h264);
    owned_.input = own(input);
    owned_.clipboard = own(clipboard);
    owned_.permissions = own(permissions);
    owned_.computerName = own(computerName);
    owned_.keepAwake = own(keepAwake);
    owned_.bundle = own(bundle);
    owned_.userFolders = own(userFolders);
    owned_.backgroundQueue = own(backgroundQueue);
    owned_.captureQueue = own(captureQueue);
  }

  DesktopServices services() { return std::move(owned_); }

  // Runs every queue until nothing is left to do (no clock movement).
  void runAll() {
    for (int round = 0; round < 1000; ++round) {
      if (mainQueue->pendingWork() == 0 && captureQueue->pendingWork() == 0 && backgroundQueue->pendingWork() == 0) {
        return;
      }
      backgroundQueue->runUntilIdle();
      captureQueue->runUntilIdle();
      mainQueue->runUntilIdle();
    }
  }

  ManualMainQueue* mainQueue = nullptr;
  FakeScreenCapturer* capturer = nullptr;
  FakeJpegEncoder* jpeg = nullptr;
  FakeCompressionFactory* h264 = nullptr;
  RecordingInputPoster* input = nullptr;
  RecordingDesktopClipboard* clipboard = nullptr;
  FakePermissions* permissions = nullptr;
  FakeComputerName* computerName = nullptr;
  RecordingKeepAwake* keepAwake = nullptr;
  FakeBundle* bundle = nullptr;
  FakeUserFolders* userFolders = nullptr;
  ManualSerialQueue* backgroundQueue = nullptr;
  ManualSerialQueue* captureQueue = nullptr;

 private:
  template <typename T>
  std::unique_ptr<T> own(T*& pointer) {
    auto made = std::make_unique<T>();
    pointer = made.get();
    return made;
  }

  DesktopServices owned_;
};

}  // namespace tolmira::os::testing
