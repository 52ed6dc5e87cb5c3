// The app library's root: the collaborators it makes, and a host that
// answers nothing at all.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include "app/main/tolmira_support_app.h"
#include "app/ui/elided_label.h"
#include "engine/channels/messenger.h"
#include "engine/testing/virtual_scheduler.h"

namespace root_test {
namespace {

TEST(RootTest, AHostWithoutItsChannelsShowsTheTextsForUnavailableDetails) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());  // no personal relay settings
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  QWidget view;
  engine::AppContext context{scheduler, messenger.app(), &view};
  auto* root = new tolmira::TolmiraSupportApp(context, &view);
  view.resize(720, 640);
  view.show();
  scheduler.runUntilIdle();
  EXPECT_EQ(root->objectName(), "tolmiraSupportApp");
  EXPECT_EQ(root->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
  auto* computer = view.findChild<tolmira::ElidedLabel*>(QStringLiteral("computer-name"));
  auto* status = view.findChild<tolmira::ElidedLabel*>(QStringLiteral("connection-status"));
  ASSERT_NE(computer, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(computer->fullText(), "PC: This computer");
  EXPECT_EQ(status->fullText(), "Computer details are unavailable. Start support to try again.");
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("consent-text"))->text(),
            "I authorize a secure chat and file-support session with Tolmira.");
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("create-desktop-shortcut"))->isVisible());
  delete root;
  scheduler.runUntilIdle();
}

}  // namespace
}  // namespace root_test
