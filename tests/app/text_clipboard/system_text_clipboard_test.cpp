#include "app/services/text_clipboard/system_text_clipboard.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMimeData>

#include "engine/plugins/clipboard_plugin.h"
#include "engine/testing/run_task.h"

namespace {

using engine::testing::runTask;

TEST(SystemTextClipboardTest, ReadsAndWritesThePlainTextOfTheSystemClipboard) {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::plugins::ClipboardPlugin plugin(messenger.host(), QGuiApplication::clipboard());
  tolmira::SystemTextClipboard clipboard(messenger.app());

  QGuiApplication::clipboard()->setMimeData(new QMimeData);  // no text at all
  EXPECT_EQ(runTask(scheduler, clipboard.readText()), std::nullopt);

  runTask(scheduler, clipboard.writeText("Grüße \U0001F600"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Grüße \U0001F600");
  EXPECT_EQ(runTask(scheduler, clipboard.readText()), std::optional<std::string>("Grüße \U0001F600"));
}

}  // namespace
