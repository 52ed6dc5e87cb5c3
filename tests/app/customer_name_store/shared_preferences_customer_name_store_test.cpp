#include "app/services/customer_name_store/shared_preferences_customer_name_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/plugins/preferences_plugin.h"
#include "engine/testing/run_task.h"

namespace {

using engine::testing::runTask;
using engine::testing::TaskProbe;

struct NameStoreTest : ::testing::Test {
  QTemporaryDir folder;
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::plugins::PreferencesPlugin preferences{messenger.host(), folder.filePath(QStringLiteral("prefs.ini"))};
  engine::plugins::PreferencesStore raw{messenger.app()};
  tolmira::SharedPreferencesCustomerNameStore store{messenger.app()};
};

TEST_F(NameStoreTest, NothingStoredLoadsAsEmpty) { EXPECT_EQ(runTask(scheduler, store.load()), ""); }

TEST_F(NameStoreTest, SavesTheNormalizedNameUnderItsKey) {
  runTask(scheduler, store.save("  Grace\n Hopper "));
  EXPECT_EQ(runTask(scheduler, raw.getString("tolmira.support.customerName")), "Grace Hopper");
  EXPECT_EQ(runTask(scheduler, store.load()), "Grace Hopper");
}

TEST_F(NameStoreTest, LoadNormalizesWhatAnotherVersionStored) {
  runTask(scheduler, raw.setString("tolmira.support.customerName", "\tLinus \x01 Torvalds "));
  EXPECT_EQ(runTask(scheduler, store.load()), "Linus Torvalds");
}

TEST_F(NameStoreTest, ABlankNameIsRefusedAndNothingIsWritten) {
  runTask(scheduler, store.save("Kept"));
  TaskProbe<void> saving(store.save(" \t "));
  scheduler.runUntilIdle();
  EXPECT_EQ(saving.errorText(), "Invalid argument(s): Enter your name before starting support.");
  EXPECT_EQ(runTask(scheduler, store.load()), "Kept");
}

TEST(NameStoreWithoutPlugin, FailsInsteadOfPretending) {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  tolmira::SharedPreferencesCustomerNameStore store{messenger.app()};
  TaskProbe<std::string> loading(store.load());
  TaskProbe<void> saving(store.save("Ada"));
  scheduler.runUntilIdle();
  EXPECT_TRUE(loading.failed());
  EXPECT_TRUE(saving.failed());
}

}  // namespace
