// The permissions of an unattended run through the desktop portal: the
// session opens at once, one opening at a time, again when asked after it
// failed, and no question waits for an opening (the host asks on its main
// thread). A customer's own run opens only when asked for access.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

#include "os/wayland/portal_desktop.h"

namespace tolmira::os::wayland {
namespace {

// A portal whose openings block until released, then refuse.
class ScriptedPortal {
 public:
  PortalOpener opener() {
    return [this](PortalCancel&) -> std::variant<std::shared_ptr<PortalSession>, PortalRefusal> {
      std::unique_lock lock(mutex_);
      ++opened_;
      ++inside_;
      maxInside_ = std::max(maxInside_, inside_);
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ > 0; });
      --released_;
      --inside_;
      return PortalRefusal{false, "the desktop's dialog was not answered in time"};
    };
  }
  // Waits (at most `limit`) until `count` openings have begun.
  bool waitForOpenings(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return opened_ >= count; });
  }
  void release(int count = 1) {
    std::lock_guard lock(mutex_);
    released_ += count;
    changed_.notify_all();
  }
  int opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  int maxInside() {
    std::lock_guard lock(mutex_);
    return maxInside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int opened_ = 0, inside_ = 0, maxInside_ = 0, released_ = 0;
};

TEST(UnattendedPortalPermissions, OpenAtOnceOneAtATimeAndAgainWhenAskedAndNeverWait) {
  ScriptedPortal portal;
  std::ostringstream diagnostics;
  auto desktop = makePortalDesktop(portal.opener(), true, diagnostics);
  ASSERT_TRUE(portal.waitForOpenings(1)) << "nothing opened at start";

  // Asked while the opening is stuck: the answers come now, and no other
  // opening is started or queued behind it.
  auto asked = std::async(std::launch::async, [&] {
    bool any = false;
    for (int i = 0; i < 3; ++i)
      any = desktop.permissions->screenCaptureAllowed() || desktop.permissions->inputAllowed() || any;
    return any;
  });
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a question waited";
  EXPECT_FALSE(asked.get());
  EXPECT_EQ(portal.opened(), 1);

  // Refused: a question once the refusal is in opens again.
  portal.release();
  for (int tries = 0; tries < 1000; ++tries) {
    desktop.permissions->screenCaptureAllowed();
    if (portal.waitForOpenings(2, std::chrono::milliseconds(10))) break;
  }
  EXPECT_EQ(portal.opened(), 2) << "a failed opening was not tried again";
  // Refused again with nobody asking: nothing more opens.
  portal.release();
  EXPECT_FALSE(portal.waitForOpenings(3, std::chrono::milliseconds(300))) << "an opening nobody asked for";
  portal.release(100);
  desktop.permissions.reset();  // waits for any opening under way
  EXPECT_EQ(portal.maxInside(), 1) << "two openings at once";
  EXPECT_NE(diagnostics.str().find("not answered in time"), std::string::npos) << diagnostics.str();
}

TEST(UnattendedPortalPermissions, ACustomersRunOpensOnlyWhenAskedForAccess) {
  ScriptedPortal portal;
  std::ostringstream diagnostics;
  auto desktop = makePortalDesktop(portal.opener(), false, diagnostics);
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed());
  EXPECT_FALSE(desktop.permissions->inputAllowed());
  EXPECT_EQ(portal.opened(), 0) << "a question opened the dialog";
  std::promise<void> answered;
  desktop.permissions->requestAccess([&answered] { answered.set_value(); });
  ASSERT_TRUE(portal.waitForOpenings(1));
  portal.release();
  EXPECT_EQ(answered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed());
  EXPECT_EQ(portal.opened(), 1);
}

}  // namespace
}  // namespace tolmira::os::wayland
