#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "engine/plugins/clipboard.h"
#include "engine/plugins/clipboard_plugin.h"
#include "engine/plugins/file_dialogs.h"
#include "engine/plugins/file_dialogs_plugin.h"
#include "engine/plugins/preferences_plugin.h"
#include "engine/plugins/preferences_store.h"
#include "engine/testing/run_task.h"

using engine::testing::runTask;
using engine::testing::VirtualScheduler;

TEST(PreferencesPluginTest, StoredStringSurvivesANewStoreOnTheSameFile) {
  QTemporaryDir dir;
  const auto path = dir.filePath("prefs.ini");
  VirtualScheduler scheduler;
  {
    engine::Messenger messenger{scheduler};
    engine::plugins::PreferencesPlugin plugin(messenger.host(), path);
    engine::plugins::PreferencesStore store(messenger.app());
    EXPECT_EQ(runTask(scheduler, store.getString("tolmira.support.customerName")), std::nullopt);
    EXPECT_TRUE(runTask(scheduler, store.setString("tolmira.support.customerName", "Ana Müller = 1; [x]")));
  }
  engine::Messenger messenger{scheduler};
  engine::plugins::PreferencesPlugin plugin(messenger.host(), path);
  engine::plugins::PreferencesStore store(messenger.app());
  EXPECT_EQ(runTask(scheduler, store.getString("tolmira.support.customerName")), "Ana Müller = 1; [x]");
  EXPECT_TRUE(runTask(scheduler, store.remove("tolmira.support.customerName")));
  EXPECT_EQ(runTask(scheduler, store.getString("tolmira.support.customerName")), std::nullopt);
}

TEST(FileDialogsPluginTest, ChosenPathAndCancelBothArrive) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::plugins::FileDialogsPlugin::Request seen;
  engine::plugins::FileDialogsPlugin plugin(
      messenger.host(), [](const auto&) { return std::optional<QString>(); },
      [&](const auto& request) {
        seen = request;
        return std::optional<QString>(QStringLiteral("/tmp/saved report.pdf"));
      });
  engine::plugins::FileDialogs dialogs(messenger.app());
  EXPECT_EQ(runTask(scheduler, dialogs.openFile("Choose a file")), std::nullopt);
  EXPECT_EQ(runTask(scheduler, dialogs.saveFile("Save", "report.pdf")), "/tmp/saved report.pdf");
  EXPECT_EQ(seen.suggestedName, QStringLiteral("report.pdf"));
}

TEST(ClipboardPluginTest, TextRoundTripsThroughTheSystemClipboard) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::plugins::ClipboardPlugin plugin(messenger.host(), QGuiApplication::clipboard());
  engine::plugins::Clipboard clipboard(messenger.app());
  runTask(scheduler, clipboard.setText("héllo\nworld"));
  EXPECT_EQ(runTask(scheduler, clipboard.getText()), "héllo\nworld");
}
