// What the customer sees and touches: texts, identifiers and the enabling
// rules of every phase, the consent wording, the computer line, the desktop
// shortcut, and the status line.

#include <QScrollArea>
#include <QScrollBar>

#include "app/ui/elided_label.h"
#include "screen_fixture.h"

namespace screen_test {
namespace {

TEST_F(ScreenTest, ShowsEveryTextOfTheScreenUnderItsIdentifier) {
  mount();
  EXPECT_NE(find<QWidget>("brand-header"), nullptr);
  EXPECT_EQ(find<QLabel>("app-version")->text(), "CUSTOMER SUPPORT v2.5.3");
  EXPECT_NE(find<QWidget>("support-card"), nullptr);
  EXPECT_NE(find<QWidget>("connection-status-card"), nullptr);
  QStringList texts;
  for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
  for (const char* expected : {"Remote support, made simple.", "Support, with you in control.",
                               "Enter your name so your technician can identify you.", "YOUR NAME",
                               "Select Stop support or close this app to end access at any time."}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  EXPECT_EQ(nameField()->placeholderText(), "Enter customer name");
  EXPECT_EQ(nameField()->maxLength(), 80);
  EXPECT_EQ(button("support-action")->label(), "Start support");
  EXPECT_TRUE(button("support-action")->isFilled());
  EXPECT_EQ(button("stop-support")->label(), "Stop support");
  EXPECT_EQ(button("chat-files")->label(), "Chat and files");
  EXPECT_FALSE(button("chat-files")->isFilled());
  EXPECT_EQ(shownStatus(), "Disconnected. Your desktop is not being shared.");
}

TEST_F(ScreenTest, TheCardIsCentredAndAtMost672Wide) {
  mount();
  window.resize(1200, 800);
  settle();
  QWidget* card = find<QWidget>("support-card");
  EXPECT_LE(card->width(), 672);
  const QPoint centre = card->mapTo(&window, card->rect().center());
  EXPECT_NEAR(centre.x(), window.width() / 2, 12);
}

TEST_F(ScreenTest, TheCardScrollsWhenTheWindowIsSmall) {
  mount();
  window.resize(720, 300);
  settle();
  auto* scroll = window.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

// ---- what each phase offers ----------------------------------------------------------------

struct PhaseOffer {
  const char* what;
  std::function<void(ScreenTest&)> reach;
  SupportPhase phase;
  bool editable, start, stop, chat;
};

void PrintTo(const PhaseOffer& offer, std::ostream* out) { *out << offer.what; }

class PhaseOfferTest : public ScreenTest, public ::testing::WithParamInterface<PhaseOffer> {};

TEST_P(PhaseOfferTest, EnablesExactlyWhatThePhaseAllows) {
  mount();
  GetParam().reach(*this);
  ASSERT_EQ(Access::phase(state()), GetParam().phase);
  EXPECT_EQ(nameField()->isEnabled(), GetParam().editable);
  EXPECT_EQ(consent()->isEnabled(), GetParam().editable);
  EXPECT_EQ(button("support-action")->isEnabled(), GetParam().start);
  EXPECT_EQ(button("stop-support")->isEnabled(), GetParam().stop);
  EXPECT_EQ(button("stop-support")->isFilled(), GetParam().stop) << "Stop support is emphasized while it works";
  EXPECT_EQ(button("chat-files")->isEnabled(), GetParam().chat);
}

void named(ScreenTest& screen) {
  screen.type(QStringLiteral("Ada Lovelace"));
  screen.click(screen.consent());
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, PhaseOfferTest,
                         ::testing::Values(PhaseOffer{"idle, nothing entered", [](ScreenTest&) {}, SupportPhase::idle,
                                                      true, false, false, false},
                                           PhaseOffer{"idle, named and ticked", named, SupportPhase::idle, true, true,
                                                      false, false},
                                           PhaseOffer{"requesting permission",
                                                      [](ScreenTest& screen) {
                                                        screen.host->script("requestPermissions").hold();
                                                        named(screen);
                                                        screen.click(screen.button("support-action"));
                                                      },
                                                      SupportPhase::requestingPermission, false, false, false, false},
                                           PhaseOffer{"connecting",
                                                      [](ScreenTest& screen) {
                                                        screen.relay->script("enroll").hold();
                                                        named(screen);
                                                        screen.click(screen.button("support-action"));
                                                      },
                                                      SupportPhase::connecting, false, false, false, false},
                                           PhaseOffer{"waiting", [](ScreenTest& screen) { screen.reachWaiting(); },
                                                      SupportPhase::waiting, false, false, true, false},
                                           PhaseOffer{"connected",
                                                      [](ScreenTest& screen) {
                                                        screen.reachWaiting();
                                                        screen.deliver(relay_event::TechnicianConnected{});
                                                      },
                                                      SupportPhase::connected, false, false, true, true},
                                           PhaseOffer{"error, box still ticked",
                                                      [](ScreenTest& screen) {
                                                        screen.host->permissionsValue = {false, true};
                                                        named(screen);
                                                        screen.click(screen.button("support-action"));
                                                      },
                                                      SupportPhase::error, true, true, false, false},
                                           PhaseOffer{"error after a lost relay, box cleared",
                                                      [](ScreenTest& screen) {
                                                        screen.reachWaiting();
                                                        screen.deliver(relay_event::RelayDisconnected{});
                                                      },
                                                      SupportPhase::error, true, false, false, false}));

TEST_F(ScreenTest, StartSupportWaitsForANameTheBoxAndTheStoredName) {
  store->loadScript().hold();
  mount();
  type(QStringLiteral("   "));
  click(consent());
  EXPECT_FALSE(button("support-action")->isEnabled()) << "spaces are no name";
  nameField()->clear();
  type(QStringLiteral("Ada"));
  EXPECT_FALSE(button("support-action")->isEnabled()) << "the stored name has not been read yet";
  advance(3s);
  EXPECT_TRUE(button("support-action")->isEnabled());
  click(consent());
  EXPECT_FALSE(button("support-action")->isEnabled());
}

TEST_F(ScreenTest, ANameOfAnyLengthOrScriptIsKeptToEightyUnits) {
  std::string huge;
  for (int i = 0; i < 5000; ++i) huge += "\u0645\u062d\U0001F600 ";
  store->stored = huge;  // as a store from another version might hold it
  mount();
  EXPECT_LE(nameField()->text().size(), 80);
  click(consent());
  click(button("support-action"));
  ASSERT_EQ(Access::phase(state()), SupportPhase::waiting);
  const QString sent = QString::fromStdString(relay->enrollCalls.at(0).customerName);
  EXPECT_LE(sent.size(), 80);
  EXPECT_EQ(sent.toStdString(), relay->enrollCalls.at(0).customerName) << "valid UTF-8";
}

TEST_F(ScreenTest, APastedNameCutInsideACharacterLosesTheWholeCharacter) {
  mount();
  QString pasted;
  for (int i = 0; i < 40; ++i) pasted += QString::fromUtf8("\u0645\U0001F600");  // three UTF-16 units each
  nameField()->insert(pasted);
  settle();
  EXPECT_EQ(nameField()->text().size(), 79) << "80 units would end in half an emoji";
  EXPECT_FALSE(nameField()->text().back().isHighSurrogate());
  EXPECT_EQ(Access::name(state()), nameField()->text());
}

TEST_F(ScreenTest, ClickingTheConsentWordingTicksTheBox) {
  mount();
  click(find<QLabel>("consent-text"));
  EXPECT_TRUE(consent()->isChecked());
  EXPECT_TRUE(Access::authorized(state()));
}

TEST_F(ScreenTest, ChatAndFilesEnablesWhenTheTechnicianJoins) {
  mount();
  reachWaiting();
  EXPECT_FALSE(button("chat-files")->isEnabled());
  deliver(relay_event::TechnicianConnected{});
  EXPECT_TRUE(button("chat-files")->isEnabled());
  deliver(relay_event::TechnicianDisconnected{});
  EXPECT_FALSE(button("chat-files")->isEnabled());
}

TEST_F(ScreenTest, StopSupportEndsTheSessionAndClearsTheBox) {
  mount();
  reachWaiting();
  click(button("stop-support"));
  EXPECT_EQ(Access::phase(state()), SupportPhase::idle);
  EXPECT_FALSE(consent()->isChecked());
  EXPECT_TRUE(nameField()->isEnabled());
  EXPECT_EQ(nameField()->text(), "Ada Lovelace");
  EXPECT_EQ(shownStatus(), "Disconnected. Your desktop is not being shared.");
  EXPECT_FALSE(relay->connected);
}

// ---- consent wording and the computer line ----------------------------------------------

struct ConsentCase {
  const char* what;
  std::optional<tolmira::HostCapabilities> capabilities;  // none: the host does not answer
  const char* wording;
};

void PrintTo(const ConsentCase& c, std::ostream* out) { *out << c.what; }

class ConsentWordingTest : public ScreenTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentWordingTest, FollowsWhatTheHostOffers) {
  if (GetParam().capabilities) {
    host->capabilitiesValue = *GetParam().capabilities;
  } else {
    host->script("capabilities").hold();
  }
  mount();
  EXPECT_EQ(find<QLabel>("consent-text")->text().toStdString(), GetParam().wording);
  EXPECT_EQ(consent()->accessibleDescription().toStdString(), GetParam().wording);
}

tolmira::HostCapabilities viewOnly() {
  auto capabilities = fullHost();
  capabilities.remoteControl = false;
  return capabilities;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsentWordingTest,
    ::testing::Values(
        ConsentCase{"remote control", fullHost(), "I authorize Tolmira Support to view and control this computer."},
        ConsentCase{"screen sharing only", viewOnly(), "I authorize Tolmira Support to view this device."},
        ConsentCase{"chat only", tolmira::HostCapabilities{},
                    "I authorize a secure chat and file-support session with Tolmira."},
        ConsentCase{"nothing known yet", std::nullopt,
                    "I authorize a secure chat and file-support session with Tolmira."}));

TEST_F(ScreenTest, TheComputerLineShowsLoadingThenTheName) {
  host->script("capabilities").hold();
  mount();
  EXPECT_EQ(computerLine(), "PC: Loading computer name…");
  EXPECT_FALSE(button("create-desktop-shortcut")->isVisible()) << "no shortcut before the host is known";
  host->script("capabilities").release();
  settle();
  EXPECT_EQ(computerLine(), "PC: Reception PC");
}

TEST_F(ScreenTest, TheComputerLineFallsBackWhenTheHostCannotTell) {
  host->script("capabilities").fail(engine::PlatformError("boom", "Broken."));
  mount();
  EXPECT_EQ(computerLine(), "PC: This computer");
  EXPECT_EQ(shownStatus(), "Computer details are unavailable. Start support to try again.");
}

TEST_F(ScreenTest, AVeryLongComputerNameStaysOnOneLine) {
  host->capabilitiesValue.deviceName = std::string(300, 'W');
  mount();
  auto* line = find<tolmira::ElidedLabel>("computer-name");
  EXPECT_FALSE(line->text().contains('\n'));
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("…")));
  EXPECT_EQ(line->accessibleName(), "PC: " + QString(300, 'W'));
}

// ---- the desktop shortcut ---------------------------------------------------------------------

TEST_F(ScreenTest, TheShortcutButtonIsOfferedOnlyByTheFullFeaturedHostFamily) {
  host->capabilitiesValue.platform = "linux";
  mount();
  EXPECT_FALSE(button("create-desktop-shortcut")->isVisible());
}

TEST_F(ScreenTest, PressingTheShortcutButtonTwiceStartsOneCreation) {
  mount();
  auto* shortcut = button("create-desktop-shortcut");
  ASSERT_TRUE(shortcut->isVisible());
  EXPECT_EQ(shortcut->label(), "Create desktop shortcut");
  host->script("createDesktopShortcut").hold();
  QTest::mouseClick(shortcut, Qt::LeftButton);
  QTest::mouseClick(shortcut, Qt::LeftButton);  // before the screen was rebuilt
  settle();
  click(shortcut);
  EXPECT_EQ(host->script("createDesktopShortcut").calls(), 1);
  EXPECT_EQ(shortcut->label(), "Creating shortcut…");
  EXPECT_FALSE(shortcut->isEnabled());
  EXPECT_EQ(shownStatus(), "Creating your desktop shortcut…");
  host->script("createDesktopShortcut").release();
  settle();
  EXPECT_EQ(shortcut->label(), "Create desktop shortcut");
  EXPECT_TRUE(shortcut->isEnabled());
  EXPECT_EQ(shownStatus(), "Desktop shortcut created. You can open Tolmira Support from the Desktop or Applications.");
}

TEST_F(ScreenTest, AFailedShortcutShowsTheHostsMessageAndKeepsThePhase) {
  mount();
  host->script("createDesktopShortcut")
      .fail(engine::PlatformError("install_first",
                                  "Move Tolmira Support to Applications, open it there, then create the shortcut."));
  click(button("create-desktop-shortcut"));
  EXPECT_EQ(shownStatus(), "Move Tolmira Support to Applications, open it there, then create the shortcut.");
  EXPECT_EQ(Access::phase(state()), SupportPhase::idle);
}

// ---- the status line -----------------------------------------------------------------------

TEST_F(ScreenTest, ALongStatusShowsTwoLinesEndingInAnEllipsis) {
  host->capabilitiesValue = fullHost();
  std::string words;
  for (int i = 0; i < 80; ++i) words += "status words ";
  words.pop_back();
  host->script("createDesktopShortcut").fail(engine::PlatformError("shortcut_failed", words));
  mount();
  click(button("create-desktop-shortcut"));
  auto* line = find<tolmira::ElidedLabel>("connection-status");
  EXPECT_EQ(line->text().count('\n'), 1) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("…")));
  EXPECT_EQ(line->fullText().toStdString(), words);
}

TEST_F(ScreenTest, TheTechniciansStatusShowsAttributedBelowTheSessionsOwn) {
  mount();
  reachWaiting();
  auto* note = find<QLabel>("technician-status");
  EXPECT_FALSE(note->isVisible()) << "nothing from the technician yet";
  deliver(relay_event::TechnicianStatus{std::string("Disconnected. Your desktop is not being shared.")});
  EXPECT_EQ(shownStatus(), "Waiting for a Tolmira technician. Stop support ends access at any time.");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "Technician: Disconnected. Your desktop is not being shared.");
  EXPECT_EQ(note->accessibleName(), note->text());
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  click(button("stop-support"));
  EXPECT_FALSE(note->isVisible());
}

TEST_F(ScreenTest, ABlankNameMovesTheFocusToTheNameField) {
  mount();
  type(QStringLiteral("Ada"));
  click(consent());
  nameField()->setText(QStringLiteral("   "));  // the name went blank after the button enabled
  Access::start(state());
  settle();
  EXPECT_EQ(shownStatus(), "Enter your name before starting support.");
  EXPECT_EQ(focusedKey(), "customer-name");
}

}  // namespace
}  // namespace screen_test
