#include "engine/async/broadcast_stream.h"

#include <gtest/gtest.h>

#include "engine/testing/virtual_scheduler.h"

using engine::StreamController;
using engine::Subscription;
using engine::testing::VirtualScheduler;

TEST(BroadcastStreamTest, ListenersGetOnlyLaterEventsInOrderAfterTheStep) {
  VirtualScheduler scheduler;
  StreamController<int> controller(scheduler);
  std::vector<int> early, late;
  auto first = controller.stream().listen([&](const int& v) { early.push_back(v); });
  controller.add(1);
  auto second = controller.stream().listen([&](const int& v) { late.push_back(v); });
  controller.add(2);
  EXPECT_TRUE(early.empty()) << "delivery must wait for the step that added the event";
  scheduler.runUntilIdle();
  EXPECT_EQ(early, (std::vector<int>{1, 2}));
  EXPECT_EQ(late, (std::vector<int>{2}));
}

TEST(BroadcastStreamTest, CancelStopsEventsAlreadyOnTheirWay) {
  VirtualScheduler scheduler;
  StreamController<int> controller(scheduler);
  int received = 0;
  auto subscription = controller.stream().listen([&](const int&) { ++received; });
  controller.add(1);
  subscription.cancel();
  scheduler.runUntilIdle();
  EXPECT_EQ(received, 0);
}

TEST(BroadcastStreamTest, ListenAndCancelHooksFollowTheFirstAndLastListener) {
  VirtualScheduler scheduler;
  std::vector<std::string> hooks;
  StreamController<int> controller(
      scheduler, [&] { hooks.push_back("listen"); }, [&] { hooks.push_back("cancel"); });
  {
    auto a = controller.stream().listen([](const int&) {});
    auto b = controller.stream().listen([](const int&) {});
    a.cancel();
    EXPECT_EQ(hooks, (std::vector<std::string>{"listen"}));
  }
  EXPECT_EQ(hooks, (std::vector<std::string>{"listen", "cancel"}));
}

TEST(BroadcastStreamTest, ErrorsGoToErrorHandlersWithoutEndingTheStream) {
  VirtualScheduler scheduler;
  StreamController<int> controller(scheduler);
  std::vector<std::string> seen;
  auto subscription = controller.stream().listen([&](const int& v) { seen.push_back(std::to_string(v)); },
                                                 [&](std::exception_ptr) { seen.push_back("error"); });
  controller.addError(std::make_exception_ptr(std::runtime_error("x")));
  controller.add(3);
  scheduler.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"error", "3"}));
}

TEST(BroadcastStreamTest, SubscriptionOutlivingItsControllerIsHarmless) {
  VirtualScheduler scheduler;
  Subscription subscription;
  {
    StreamController<int> controller(scheduler);
    subscription = controller.stream().listen([](const int&) {});
  }
  subscription.cancel();
  EXPECT_FALSE(subscription.isActive());
}

TEST(BroadcastStreamTest, LoneOwningListenerTakesTheEventWithoutACopy) {
  VirtualScheduler scheduler;
  StreamController<std::vector<int>> controller(scheduler);
  std::vector<int> kept;
  std::vector<int> copied;
  auto observer = controller.stream().listen([&](const std::vector<int>& v) { copied = v; });
  auto owner = controller.stream().listenOwning([&](std::vector<int> v) { kept = std::move(v); });
  std::vector<int> event(1000, 7);
  const int* data = event.data();
  controller.add(std::move(event));
  scheduler.runUntilIdle();
  EXPECT_EQ(kept.data(), data) << "the last listener should receive the event itself";
  EXPECT_EQ(copied.size(), 1000u);
}
