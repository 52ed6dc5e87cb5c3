#include "app/services/host_input_dispatcher/host_input_dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/channels/channel_errors.h"
#include "engine/testing/run_task.h"
#include "engine/testing/virtual_scheduler.h"
#include "fake_host_bridge.h"

namespace {

using engine::ValueMap;
using engine::testing::TaskProbe;
using ::testing::ElementsAre;
using tolmira::HostInputDispatcher;

ValueMap move(double x) { return ValueMap{{"action", "mouseMove"}, {"x", x}, {"y", 0.5}}; }
ValueMap key(const char* action, int code) { return ValueMap{{"action", action}, {"keyCode", code}}; }
ValueMap click() { return ValueMap{{"action", "mouseDown"}, {"x", 0.1}, {"y", 0.1}}; }

std::string describe(const ValueMap& record) {
  std::string text = record.find("action")->asString();
  if (const auto* x = record.find("x"); x && record.find("action")->asString() == "mouseMove")
    text += "@" + std::to_string(x->asDouble()).substr(0, 4);
  if (const auto* code = record.find("keyCode")) text += "#" + std::to_string(code->asInt());
  return text;
}

struct DispatcherTest : ::testing::Test {
  engine::testing::VirtualScheduler scheduler;
  fakes::Journal journal = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<fakes::FakeHostBridge> host = std::make_shared<fakes::FakeHostBridge>(scheduler, journal);
  std::vector<std::string> applied;
  std::vector<std::string> errors;
  HostInputDispatcher dispatcher{host, scheduler,
                                 [this](std::shared_ptr<const ValueMap> record) -> engine::Task<void> {
                                   applied.push_back(describe(*record));
                                   co_return;
                                 },
                                 [this](std::exception_ptr error) {
                                   try {
                                     std::rethrow_exception(error);
                                   } catch (const std::exception& e) {
                                     errors.push_back(e.what());
                                   }
                                 }};

  std::vector<std::string> injected() const {
    std::vector<std::string> names;
    for (const auto& record : host->injectedInput) names.push_back(describe(record));
    return names;
  }
  void TearDown() override {
    host->releaseAll();
    scheduler.runUntilIdle();
  }
};

TEST_F(DispatcherTest, HandsTheHostOneRecordAtATimeInOrder) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 56));
  dispatcher.add(key("keyDown", 0));
  dispatcher.add(key("keyUp", 0));
  scheduler.runUntilIdle();
  EXPECT_THAT(injected(), ElementsAre("keyDown#56")) << "the next record waits for the host's answer";
  for (int i = 0; i < 3; ++i) {
    host->script("injectInput").release();
    scheduler.runUntilIdle();
  }
  EXPECT_THAT(injected(), ElementsAre("keyDown#56", "keyDown#0", "keyUp#0"));
  EXPECT_THAT(applied, ElementsAre("keyDown#56", "keyDown#0", "keyUp#0"));
  EXPECT_FALSE(dispatcher.isDraining());
}

TEST_F(DispatcherTest, MovesQueuedBehindAKeyCollapseIntoTheNewest) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 12));
  scheduler.runUntilIdle();  // the key is with the host
  dispatcher.add(move(0.1));
  dispatcher.add(move(0.2));
  dispatcher.add(move(0.3));
  EXPECT_EQ(dispatcher.pendingCount(), 1u);
  host->script("injectInput").answer();
  host->script("injectInput").release();
  scheduler.runUntilIdle();
  EXPECT_THAT(injected(), ElementsAre("keyDown#12", "mouseMove@0.30"));
}

TEST_F(DispatcherTest, AMoveBehindAClickIsQueuedNotMerged) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 1));
  scheduler.runUntilIdle();
  dispatcher.add(move(0.1));
  dispatcher.add(click());
  dispatcher.add(move(0.2));
  EXPECT_EQ(dispatcher.pendingCount(), 3u);
  host->script("injectInput").answer();
  host->script("injectInput").release();
  scheduler.runUntilIdle();
  EXPECT_THAT(injected(), ElementsAre("keyDown#1", "mouseMove@0.10", "mouseDown", "mouseMove@0.20"));
}

TEST_F(DispatcherTest, OverflowDropsEverythingReportsOnceAndReleasesHeldInput) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 0));
  scheduler.runUntilIdle();  // one record with the host, 256 more may wait
  for (int i = 0; i < 256; ++i) dispatcher.add(key(i % 2 ? "keyUp" : "keyDown", i % 100));
  EXPECT_EQ(dispatcher.pendingCount(), 256u);
  EXPECT_TRUE(errors.empty());

  dispatcher.add(key("keyDown", 7));
  EXPECT_THAT(errors, ElementsAre("Bad state: Remote input could not keep up."));
  EXPECT_EQ(dispatcher.pendingCount(), 1u) << "only the release is left";

  dispatcher.add(key("keyUp", 7));  // accepted again behind the release
  EXPECT_EQ(dispatcher.pendingCount(), 2u);
  host->script("injectInput").answer();
  host->script("injectInput").release();
  scheduler.runUntilIdle();
  EXPECT_THAT(errors, ::testing::SizeIs(1));
  EXPECT_EQ(host->script("releaseInput").calls(), 1);
  EXPECT_THAT(injected(), ElementsAre("keyDown#0", "keyUp#7"));
}

TEST_F(DispatcherTest, AMoveOntoAFullQueueEndingInAMoveReplacesIt) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 0));
  scheduler.runUntilIdle();
  for (int i = 0; i < 255; ++i) dispatcher.add(key("keyDown", 3));
  dispatcher.add(move(0.4));
  ASSERT_EQ(dispatcher.pendingCount(), 256u);
  dispatcher.add(move(0.9));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(dispatcher.pendingCount(), 256u);
}

TEST_F(DispatcherTest, AFailedRecordIsReportedAndLaterRecordsStillGo) {
  host->script("injectInput").fail(engine::PlatformError("bad_input", "Invalid remote input."));
  dispatcher.add(key("keyDown", 200));
  scheduler.runUntilIdle();
  host->script("injectInput").answer();
  dispatcher.add(key("keyDown", 1));
  scheduler.runUntilIdle();
  EXPECT_THAT(errors, ElementsAre("PlatformException(bad_input, Invalid remote input., null)"));
  EXPECT_THAT(applied, ElementsAre("keyDown#1"));
}

TEST_F(DispatcherTest, ReleaseDropsQueuedInputAndCompletesAfterTheHostReleased) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 1));
  scheduler.runUntilIdle();
  dispatcher.add(key("keyDown", 2));
  dispatcher.add(key("keyDown", 3));
  host->script("releaseInput").hold();
  TaskProbe<void> released(dispatcher.release());
  host->script("injectInput").release();  // the record under way finishes normally
  scheduler.runUntilIdle();
  EXPECT_FALSE(released.done()) << "waits for the host's release";
  host->script("releaseInput").release();
  scheduler.runUntilIdle();
  EXPECT_TRUE(released.done());
  EXPECT_FALSE(released.failed());
  EXPECT_THAT(injected(), ElementsAre("keyDown#1"));
  EXPECT_THAT(*journal, ElementsAre("host.injectInput", "host.releaseInput"));
}

TEST_F(DispatcherTest, AReleaseTheHostRefusesFailsOnlyItsCallerAndTheQueueGoesOn) {
  host->script("releaseInput").fail(engine::PlatformError("input_failed", "Remote input could not be released."));
  TaskProbe<void> released(dispatcher.release());
  bool ran = false;
  scheduler.runUntilIdle();
  EXPECT_EQ(released.errorText(), "PlatformException(input_failed, Remote input could not be released., null)");
  TaskProbe<void> shortcut(dispatcher.runAfterRelease([&]() -> engine::Task<void> {
    ran = true;
    co_return;
  }));
  scheduler.runUntilIdle();
  EXPECT_TRUE(shortcut.failed()) << "the action does not run without the release before it";
  EXPECT_FALSE(ran);
  EXPECT_TRUE(errors.empty()) << "failures with a caller are not reported twice";
  host->script("releaseInput").answer();
  dispatcher.add(key("keyDown", 4));
  scheduler.runUntilIdle();
  EXPECT_THAT(applied, ElementsAre("keyDown#4"));
}

TEST_F(DispatcherTest, ALaterReleaseCancelsAQueuedReleaseThenRun) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 1));
  scheduler.runUntilIdle();
  bool ran = false;
  TaskProbe<void> shortcut(dispatcher.runAfterRelease([&]() -> engine::Task<void> {
    ran = true;
    co_return;
  }));
  TaskProbe<void> released(dispatcher.release());
  host->script("injectInput").release();
  scheduler.runUntilIdle();
  ASSERT_TRUE(shortcut.failed());
  EXPECT_EQ(shortcut.errorText(), "Bad state: Ordered remote input was cancelled.");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(released.done());
  EXPECT_FALSE(released.failed());
  EXPECT_EQ(host->script("releaseInput").calls(), 1);
}

TEST_F(DispatcherTest, ReleaseThenRunReleasesFirstThenRunsInQueueOrder) {
  std::vector<std::string> order;
  dispatcher.add(key("keyDown", 5));  // handed to the host at once, before the barrier comes
  TaskProbe<void> shortcut(dispatcher.runAfterRelease([&]() -> engine::Task<void> {
    order.push_back("action after " + journal->back());
    co_return;
  }));
  dispatcher.add(key("keyUp", 9));  // queued behind the barrier
  scheduler.runUntilIdle();
  EXPECT_TRUE(shortcut.done());
  EXPECT_FALSE(shortcut.failed());
  EXPECT_THAT(order, ElementsAre("action after host.releaseInput"));
  EXPECT_THAT(injected(), ElementsAre("keyDown#5", "keyUp#9"))
      << "the first key was already handed over when the barrier came";
}

TEST_F(DispatcherTest, AFailingActionFailsOnlyItsOwnCaller) {
  TaskProbe<void> shortcut(dispatcher.runAfterRelease([]() -> engine::Task<void> {
    throw std::runtime_error("Error: key sequence failed");
    co_return;
  }));
  scheduler.runUntilIdle();
  EXPECT_EQ(shortcut.errorText(), "Error: key sequence failed");
  EXPECT_TRUE(errors.empty());
  dispatcher.add(key("keyDown", 1));
  scheduler.runUntilIdle();
  EXPECT_THAT(applied, ElementsAre("keyDown#1"));
}

TEST_F(DispatcherTest, AfterCloseNothingIsAccepted) {
  host->script("injectInput").hold();
  dispatcher.add(key("keyDown", 1));
  scheduler.runUntilIdle();
  dispatcher.add(key("keyDown", 2));
  TaskProbe<void> queuedShortcut(dispatcher.runAfterRelease([]() -> engine::Task<void> { co_return; }));
  dispatcher.close();
  EXPECT_EQ(queuedShortcut.done(), false);
  scheduler.runUntilIdle();
  EXPECT_EQ(queuedShortcut.errorText(), "Bad state: Ordered remote input was cancelled.");

  dispatcher.add(key("keyDown", 3));
  TaskProbe<void> released(dispatcher.release());
  TaskProbe<void> shortcut(dispatcher.runAfterRelease([]() -> engine::Task<void> { co_return; }));
  scheduler.runUntilIdle();
  EXPECT_TRUE(released.done());
  EXPECT_FALSE(released.failed());
  EXPECT_EQ(shortcut.errorText(), "Bad state: Remote input is closed.");

  host->script("injectInput").release();  // the record under way finishes normally
  scheduler.runUntilIdle();
  EXPECT_THAT(injected(), ElementsAre("keyDown#1"));
  EXPECT_THAT(applied, ElementsAre("keyDown#1"));
  EXPECT_EQ(host->script("releaseInput").calls(), 0);
}

TEST(DispatcherLifetimeTest, AHostCallOutlivingTheDispatcherEndsQuietly) {
  engine::testing::VirtualScheduler scheduler;
  auto journal = std::make_shared<std::vector<std::string>>();
  auto host = std::make_shared<fakes::FakeHostBridge>(scheduler, journal);
  int callbacks = 0;
  host->script("injectInput").hold();
  {
    HostInputDispatcher dispatcher(
        host, scheduler,
        [&](std::shared_ptr<const ValueMap>) -> engine::Task<void> {
          ++callbacks;
          co_return;
        },
        [&](std::exception_ptr) { ++callbacks; });
    dispatcher.add(key("keyDown", 1));
    dispatcher.add(key("keyUp", 1));
    scheduler.runUntilIdle();
  }
  host->script("injectInput").release();
  scheduler.runUntilIdle();
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(host->injectedInput.size(), 1u);
}

}  // namespace
