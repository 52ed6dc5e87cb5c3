// Keyboard and screen readers: tab order, Space and Enter, accessible names,
// the announced status line, and a whole session with the keyboard alone.

#include <QAccessible>

#include "screen_fixture.h"

namespace screen_test {
namespace {

QString accessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

TEST_F(ScreenTest, TabVisitsNameConsentStartStopChatShortcutInOrder) {
  mount();
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  click(button("stop-support"));  // idle again, every control but Stop and Chat available
  type(QStringLiteral(" again"));
  click(consent());
  nameField()->setFocus();
  QStringList visited{focusedKey()};
  for (int i = 0; i < 4; ++i) {
    press(Qt::Key_Tab);
    visited << focusedKey();
  }
  EXPECT_EQ(visited, (QStringList{"customer-name", "support-consent", "support-action", "create-desktop-shortcut",
                                  "customer-name"}))
      << "disabled controls are skipped";
  press(Qt::Key_Backtab);
  EXPECT_EQ(focusedKey(), "create-desktop-shortcut");
}

TEST_F(ScreenTest, WhileConnectedTabGoesFromStopToChatToShortcut) {
  mount();
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(focusedKey(), "stop-support") << "focus waits where the customer can end the session";
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedKey(), "chat-files");
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedKey(), "create-desktop-shortcut");
}

TEST_F(ScreenTest, AWholeSessionStartsAndStopsWithTheKeyboardAlone) {
  mount();
  EXPECT_EQ(focusedKey(), "customer-name") << "the name field has the focus at start";
  for (QChar c : QStringLiteral("Ada Lovelace")) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  press(Qt::Key_Return);  // done with the name
  EXPECT_EQ(focusedKey(), "support-consent");
  press(Qt::Key_Space);
  EXPECT_TRUE(consent()->isChecked());
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedKey(), "support-action");
  press(Qt::Key_Return);
  EXPECT_EQ(Access::phase(state()), SupportPhase::waiting);
  EXPECT_EQ(relay->enrollCalls.at(0).customerName, "Ada Lovelace");
  EXPECT_EQ(focusedKey(), "stop-support") << "Stop support is where the keyboard is";
  press(Qt::Key_Space);
  EXPECT_EQ(Access::phase(state()), SupportPhase::idle);
  EXPECT_FALSE(relay->connected);
  EXPECT_EQ(focusedKey(), "customer-name") << "focus returns to the start of the form";
}

TEST_F(ScreenTest, EnterTicksTheBoxAndPressesButtons) {
  mount();
  consent()->setFocus();
  press(Qt::Key_Enter);
  EXPECT_TRUE(consent()->isChecked());
  host->script("createDesktopShortcut").hold();
  button("create-desktop-shortcut")->setFocus();
  press(Qt::Key_Enter);
  EXPECT_EQ(host->script("createDesktopShortcut").calls(), 1);
}

TEST_F(ScreenTest, EveryControlHasAnAccessibleName) {
  mount();
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(accessibleName(nameField()), "Your name");
  EXPECT_EQ(accessibleName(button("support-action")), "Start support");
  EXPECT_EQ(accessibleName(button("stop-support")), "Stop support");
  EXPECT_EQ(accessibleName(button("chat-files")), "Chat and files");
  EXPECT_EQ(accessibleName(button("create-desktop-shortcut")), "Create desktop shortcut");
  EXPECT_EQ(accessibleName(find<QWidget>("connection-status")), "A Tolmira technician is connected.");
}

TEST_F(ScreenTest, TheConsentBoxIsAnnouncedAsACheckBoxWithItsState) {
  mount();
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(consent());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_EQ(box->text(QAccessible::Name), "Authorize Tolmira Support");
  EXPECT_FALSE(box->state().checked);
  click(consent());
  EXPECT_TRUE(box->state().checked);
}

// Switch access and voice control work the form through the accessibility
// actions alone: the box's Toggle changes it without a click.
TEST_F(ScreenTest, TheAccessibilityActionsFillTheFormForStartSupport) {
  mount();
  QAccessibleInterface* name = QAccessible::queryAccessibleInterface(nameField());
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(consent());
  ASSERT_TRUE(name && name->editableTextInterface() && box && box->actionInterface());
  name->editableTextInterface()->replaceText(0, 0, QStringLiteral("Ada Lovelace"));
  const auto toggle = [&] {
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
  };
  toggle();
  EXPECT_TRUE(box->state().checked);
  EXPECT_TRUE(button("support-action")->isEnabled()) << "the toggled box is the customer's consent";
  toggle();
  EXPECT_FALSE(button("support-action")->isEnabled()) << "and toggled back, it is taken back";
  toggle();
  click(button("support-action"));
  EXPECT_EQ(Access::phase(state()), SupportPhase::waiting);
  ASSERT_EQ(relay->enrollCalls.size(), 1u);
  EXPECT_EQ(relay->enrollCalls[0].customerName, "Ada Lovelace");
}

TEST_F(ScreenTest, TheStatusLineIsAnnouncedWhenItChanges) {
  mount();
  QStringList announced;
  QObject::connect(&screen(), &tolmira::SupportScreen::statusAnnounced,
                   [&](const QString& status) { announced << status; });
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  deliver(relay_event::TechnicianStatus{"A Tolmira technician is connected."});  // unchanged: not repeated
  EXPECT_EQ(announced, (QStringList{"Saving your name and checking permissions…", "Creating a private support session…",
                                    "Waiting for a Tolmira technician. Stop support ends access at any time.",
                                    "A Tolmira technician is connected. Starting screen sharing…",
                                    "A Tolmira technician is connected."}))
      << announced.join(" | ").toStdString();
  QWidget* card = find<QWidget>("connection-status-card");
  EXPECT_EQ(card->accessibleDescription(), "A Tolmira technician is connected.");
  EXPECT_EQ(accessibleName(card), "Connection status");
  EXPECT_EQ(accessibleName(find<QWidget>("connection-status")), "A Tolmira technician is connected.");
}

}  // namespace
}  // namespace screen_test
