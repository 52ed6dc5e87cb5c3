#pragma once
// Stand-ins that remember what they were asked: an input poster that keeps
// the events it was given, a clipboard that counts its work, and a keep-awake
// that counts its activities.

#include <string>
#include <vector>

#include "os/desktop_clipboard.h"
#include "os/input_poster.h"
#include "os/keep_awake.h"

namespace tolmira::os::testing {

class RecordingInputPoster final : public InputPoster {
 public:
  std::vector<InputEvent> events;
  // A desktop that does not answer: still busy with earlier events, or too
  // slow to take the latest.
  bool behind = false;
  bool slow = false;
  int heldReleases = 0;
  void post(const InputEvent& event) override { events.push_back(event); }
  bool caughtUp() override { return !behind; }
  bool finish() override { return !slow; }
  void releaseHeld() override { ++heldReleases; }
};

// Counts the clipboard work asked for the copy and paste shortcuts.
class RecordingDesktopClipboard final : public DesktopClipboard {
 public:
  int copies = 0;
  int pasteOffers = 0;
  bool copySelection() override {
    ++copies;
    return true;
  }
  void offerClipboardAsSelection() override { ++pasteOffers; }
};

class RecordingKeepAwake final : public KeepAwake {
 public:
  int begun = 0;
  int ended = 0;
  std::vector<std::string> reasons;
  int active() const { return begun - ended; }

  std::unique_ptr<Activity> begin(const std::string& reason) override {
    ++begun;
    reasons.push_back(reason);
    return std::make_unique<RecordedActivity>(*this);
  }

 private:
  class RecordedActivity final : public Activity {
   public:
    explicit RecordedActivity(RecordingKeepAwake& owner) : owner_(owner) {}
    ~RecordedActivity() override { ++owner_.ended; }

   private:
    RecordingKeepAwake& owner_;
  };
};

}  // namespace tolmira::os::testing
