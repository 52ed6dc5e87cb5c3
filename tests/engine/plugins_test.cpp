#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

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

// The real dialogs open without a nested event loop: the call is answered
// when the dialog closes, and until then the loop goes on.
TEST(FileDialogsPluginTest, TheSaveDialogOpensWithoutHoldingTheEventLoop) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  QWidget window;
  engine::plugins::FileDialogsPlugin plugin(messenger.host(), &window);
  engine::plugins::FileDialogs dialogs(messenger.app());
  QTemporaryDir dir;

  engine::testing::TaskProbe<std::optional<std::string>> saved(dialogs.saveFile("Save file", "report.pdf"));
  scheduler.runUntilIdle();  // would not return while a nested loop ran the dialog
  auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("save-file-dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(saved.done());
  const QString chosen = dir.filePath(QStringLiteral("report.pdf"));
  dialog->selectFile(chosen);
  QMetaObject::invokeMethod(dialog, "accept");
  scheduler.runUntilIdle();
  ASSERT_TRUE(saved.done());
  EXPECT_EQ(saved.get(), chosen.toStdString());

  engine::testing::TaskProbe<std::optional<std::string>> cancelled(dialogs.saveFile("Save file", "notes.txt"));
  scheduler.runUntilIdle();
  dialog = nullptr;  // the first one may still wait for its deletion
  for (auto* open : window.findChildren<QFileDialog*>(QStringLiteral("save-file-dialog")))
    if (open->isVisible()) dialog = open;
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  scheduler.runUntilIdle();
  ASSERT_TRUE(cancelled.done());
  EXPECT_EQ(cancelled.get(), std::nullopt);
}

TEST(FileDialogsPluginTest, ADialogThatGoesWithItsWindowAnswersNothing) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  auto window = std::make_unique<QWidget>();
  engine::plugins::FileDialogsPlugin plugin(messenger.host(), window.get());
  engine::plugins::FileDialogs dialogs(messenger.app());
  engine::testing::TaskProbe<std::optional<std::string>> opened(dialogs.openFile("Send a file"));
  scheduler.runUntilIdle();
  ASSERT_NE(window->findChild<QFileDialog*>(QStringLiteral("open-file-dialog")), nullptr);
  window.reset();
  scheduler.runUntilIdle();
  ASSERT_TRUE(opened.done()) << "the call was never answered";
  EXPECT_EQ(opened.get(), std::nullopt);
}

TEST(ClipboardPluginTest, TextRoundTripsThroughTheSystemClipboard) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::plugins::ClipboardPlugin plugin(messenger.host(), QGuiApplication::clipboard());
  engine::plugins::Clipboard clipboard(messenger.app());
  runTask(scheduler, clipboard.setText("héllo\nworld"));
  EXPECT_EQ(runTask(scheduler, clipboard.getText()), "héllo\nworld");
}

// A desktop's own clipboard (a compositor's data control) behind the same
// channel: its text, its "no text", and its failures as errors, never as an
// empty clipboard or a write that seemed to work.
TEST(ClipboardPluginTest, ADesktopStoreAnswersItsTextAndItsFailures) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  bool readable = true;
  bool writable = true;
  std::optional<std::string> held;
  engine::plugins::ClipboardPlugin plugin(messenger.host(),
                                          engine::plugins::ClipboardStore{[&](std::optional<std::string>& text) {
                                                                            text = held;
                                                                            return readable;
                                                                          },
                                                                          [&](const std::string& text) {
                                                                            if (writable) held = text;
                                                                            return writable;
                                                                          }});
  engine::plugins::Clipboard clipboard(messenger.app());
  EXPECT_EQ(runTask(scheduler, clipboard.getText()), std::nullopt);
  runTask(scheduler, clipboard.setText("Grüße"));
  EXPECT_EQ(held, std::optional<std::string>("Grüße"));
  EXPECT_EQ(runTask(scheduler, clipboard.getText()), std::optional<std::string>("Grüße"));

  readable = false;
  EXPECT_ANY_THROW(runTask(scheduler, clipboard.getText()));
  writable = false;
  EXPECT_ANY_THROW(runTask(scheduler, clipboard.setText("lost")));
  EXPECT_EQ(held, std::optional<std::string>("Grüße"));
}
