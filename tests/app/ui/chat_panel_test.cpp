// The chat and files panel on the offscreen platform, driven with the
// keyboard as a person would: chat both ways, a file offered from the panel,
// an offered file saved through the save dialog.

#include "app/ui/chat_panel.h"

#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "screen_fixture.h"

namespace screen_test {
namespace {

namespace key = tolmira::chat_key;

class ChatPanelTest : public ScreenTest {
 public:
  // A technician joined and the customer opened the panel from the keyboard.
  void openPanel() {
    reachWaiting();
    deliver(relay_event::TechnicianConnected{});
    ASSERT_EQ(focusedKey(), "stop-support");
    press(Qt::Key_Tab);
    ASSERT_EQ(focusedKey(), "chat-files");
    press(Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(dialog()->isVisible());
  }
  QDialog* dialog() const { return window.findChild<QDialog*>(key::kDialog); }
  template <typename W>
  W* inPanel(const char* name) const {
    auto* widget = dialog() ? dialog()->findChild<W*>(QString::fromUtf8(name)) : nullptr;
    if (!widget) ADD_FAILURE() << "no panel control named " << name;
    return widget;
  }
  QStringList history() const {
    QStringList lines;
    auto* list = inPanel<QListWidget>(key::kHistory);
    for (int i = 0; list && i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  QString transferLine() const {
    auto* label = inPanel<QLabel>(key::kTransferStatus);
    return label && label->isVisible() ? label->text() : QString();
  }
  void typeHere(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    settle();
  }
};

TEST_F(ChatPanelTest, ShowsItsTitleControlsAndStaysWithinItsSize) {
  mount();
  openPanel();
  EXPECT_LE(dialog()->width(), 620);
  EXPECT_LE(dialog()->height(), 520);
  EXPECT_TRUE(dialog()->isModal());
  EXPECT_EQ(inPanel<QLabel>("chat-title")->text(), "Chat with your technician");
  EXPECT_EQ(inPanel<QToolButton>(key::kClose)->toolTip(), "Close chat and files");
  EXPECT_EQ(inPanel<QToolButton>(key::kSend)->toolTip(), "Send message");
  EXPECT_EQ(inPanel<QLineEdit>(key::kInput)->placeholderText(), "Type a message");
  EXPECT_EQ(inPanel<QLineEdit>(key::kInput)->maxLength(), 4000);
  EXPECT_EQ(inPanel<QPushButton>(key::kSendFile)->text(), "Send file");
  EXPECT_FALSE(inPanel<QWidget>("transfers")->isVisible()) << "no file on its way";
  EXPECT_EQ(focusedKey(), key::kInput) << "the customer can type at once";
}

TEST_F(ChatPanelTest, ChatGoesBothWaysAndTheHistoryFollows) {
  mount();
  openPanel();
  typeHere(QStringLiteral("My printer is offline"));
  press(Qt::Key_Return);
  EXPECT_EQ(relay->chats, (std::vector<std::string>{"My printer is offline"}));
  EXPECT_EQ(inPanel<QLineEdit>(key::kInput)->text(), "") << "sent lines leave the field";

  deliver(relay_event::ChatReceived{std::string("Let me have a look.")});
  EXPECT_EQ(history(), (QStringList{"You: My printer is offline", "Technician: Let me have a look."}))
      << "the open panel shows the technician's line at once";

  typeHere(QStringLiteral("   "));
  press(Qt::Key_Return);
  EXPECT_EQ(relay->chats.size(), 1u) << "blank lines are not sent";

  press(Qt::Key_Escape);
  EXPECT_FALSE(dialog() && dialog()->isVisible());
  press(Qt::Key_Return);  // focus is back on the Chat and files button
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(history(), (QStringList{"You: My printer is offline", "Technician: Let me have a look."}))
      << "the history stays for the session";
}

TEST_F(ChatPanelTest, AnUnsentLineOutlivesTheScreensChangesAndThePanel) {
  mount();
  openPanel();
  typeHere(QStringLiteral("half a thought"));
  deliver(relay_event::TechnicianStatus{std::string("Looking at your printer")});
  EXPECT_EQ(inPanel<QLineEdit>(key::kInput)->text(), "half a thought") << "a redraw keeps what is typed";
  press(Qt::Key_Escape);
  ASSERT_FALSE(dialog() && dialog()->isVisible());
  press(Qt::Key_Return);  // opened again from the Chat and files button
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(inPanel<QLineEdit>(key::kInput)->text(), "half a thought");
  EXPECT_TRUE(relay->chats.empty());
}

TEST_F(ChatPanelTest, TheOpenPanelKeepsTheLastFiveHundredLinesInOrder) {
  mount();
  openPanel();
  for (int i = 0; i < 490; ++i) relay->emitEvent(relay_event::ChatReceived{"early " + std::to_string(i)});
  settle();
  for (int i = 0; i < 30; ++i) relay->emitEvent(relay_event::ChatReceived{"late " + std::to_string(i)});
  settle();
  const QStringList lines = history();
  ASSERT_EQ(lines.size(), 500);
  EXPECT_EQ(lines.front(), "Technician: early 20");
  EXPECT_EQ(lines.back(), "Technician: late 29");
}

TEST_F(ChatPanelTest, ALongLineWrapsInsideThePanelInsteadOfRunningOffIt) {
  mount();
  openPanel();
  deliver(relay_event::ChatReceived{std::string("ok")});
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += "Open <b>Settings</b> & then Printers. ";
  deliver(relay_event::ChatReceived{longLine});
  auto* list = inPanel<QListWidget>(key::kHistory);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QString::fromStdString("Technician: " + longLine)) << "the line is kept as typed";
  const QRect shortRow = list->visualItemRect(list->item(0));
  const QRect longRow = list->visualItemRect(list->item(1));
  EXPECT_GT(longRow.height(), 4 * shortRow.height()) << "the long line takes several rows";
  EXPECT_LE(longRow.right(), list->viewport()->width()) << "and stays within the panel's width";
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ChatPanelTest, TheSendButtonSendsAndTheCloseButtonCloses) {
  mount();
  openPanel();
  typeHere(QStringLiteral("hi"));
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedKey(), key::kSend);
  press(Qt::Key_Space);
  EXPECT_EQ(relay->chats, (std::vector<std::string>{"hi"}));
  inPanel<QToolButton>(key::kClose)->setFocus();
  press(Qt::Key_Space);
  EXPECT_FALSE(dialog() && dialog()->isVisible());
}

TEST_F(ChatPanelTest, AFileIsOfferedFromThePanel) {
  mount();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("invoice.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.7 not really");
  file.close();
  dialogs.openAnswer = path.toStdString();
  openPanel();
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  ASSERT_EQ(focusedKey(), key::kSendFile);
  press(Qt::Key_Space);
  ASSERT_EQ(relay->offers.size(), 1u);
  EXPECT_EQ(relay->offers[0].name, "invoice.pdf");
  EXPECT_EQ(transferLine(), "Preparing invoice.pdf…");
  deliver(relay_event::FileNotice{std::string("Waiting for the technician to accept invoice.pdf.")});
  EXPECT_EQ(transferLine(), "Waiting for the technician to accept invoice.pdf.");
}

TEST_F(ChatPanelTest, AnOfferedFileIsSavedThroughTheSaveDialog) {
  mount();
  openPanel();
  dialogs.saveAnswer = "/home/ada/Downloads/setup.sh";
  const std::string id = "F1le_0123456789-abcdefghijklmnop";
  deliver(relay_event::FileOffer{.id = id,
                                 .name = "setup.sh",
                                 .size = 10,
                                 .sha256 = std::string(64, '0'),
                                 .text = "Your technician wants to send setup.sh."});
  EXPECT_EQ(dialogs.saveSuggestions, (std::vector<std::string>{"setup.sh"}));
  EXPECT_EQ(relay->acceptedFiles, (std::vector<std::pair<std::string, std::string>>{{id, *dialogs.saveAnswer}}));
  deliver(relay_event::FileNotice{std::string("Receiving setup.sh…")});
  EXPECT_EQ(transferLine(), "Receiving setup.sh…");
  deliver(relay_event::FileNotice{std::string("setup.sh was saved.")});
  EXPECT_EQ(transferLine(), "setup.sh was saved.");
}

TEST_F(ChatPanelTest, EachFileOnItsWayHasABarAndOnlyASendingOneCanBeCancelled) {
  mount();
  openPanel();
  using tolmira::FileProgress;
  using tolmira::FileProgressStage;
  relay->reportProgress(FileProgress{"1out", "big.iso", FileProgressStage::sending, 256, 1024, false});
  relay->reportProgress(FileProgress{"2in", "log.txt", FileProgressStage::receiving, 10, 40, false});
  settle();
  auto bars = dialog()->findChildren<QProgressBar*>(key::kTransferProgress);
  ASSERT_EQ(bars.size(), 2);
  EXPECT_EQ(bars[0]->value(), 250);
  EXPECT_EQ(bars[0]->accessibleName(), "Sending big.iso…");
  EXPECT_EQ(bars[1]->value(), 250);
  EXPECT_EQ(bars[1]->accessibleName(), "Receiving log.txt…");
  auto cancels = dialog()->findChildren<QPushButton*>(key::kCancelTransfer);
  ASSERT_EQ(cancels.size(), 2);
  EXPECT_FALSE(cancels[1]->isVisible()) << "nothing tells the technician a received file was stopped";
  ASSERT_TRUE(cancels[0]->isVisible());
  cancels[0]->setFocus();
  press(Qt::Key_Space);
  EXPECT_EQ(relay->cancelledFiles, (std::vector<std::string>{"1out"}));

  relay->reportProgress(FileProgress{"2in", "log.txt", FileProgressStage::verifying, 20, 40, false});
  relay->reportProgress(FileProgress{"1out", "big.iso", FileProgressStage::sending, 0, 1024, true});
  settle();
  bars = dialog()->findChildren<QProgressBar*>(key::kTransferProgress);
  ASSERT_EQ(bars.size(), 1) << "a finished file's bar goes";
  EXPECT_EQ(bars[0]->value(), 500);
  EXPECT_EQ(bars[0]->accessibleName(), "Checking log.txt…");
}

TEST_F(ChatPanelTest, TheDigestOfALargeFileMovesABarAndCanBeCancelled) {
  mount();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("disk.img"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(std::int64_t{40} << 20));  // ten slices
  file.close();
  dialogs.openAnswer = path.toStdString();
  openPanel();
  inPanel<QPushButton>(key::kSendFile)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // Posted work only: the digest stops at its first slice, where it lets the
  // event loop turn (a zero-delay timer) before reading on.
  for (int turn = 0; turn < 10; ++turn) {
    scheduler.runPostedWork();
    QCoreApplication::processEvents();
  }
  auto bars = dialog()->findChildren<QProgressBar*>(key::kTransferProgress);
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars[0]->accessibleName(), "Preparing disk.img…");
  EXPECT_EQ(bars[0]->value(), 100) << "one slice of 4 MiB read out of 40";
  EXPECT_EQ(transferLine(), "Preparing disk.img…");
  auto* cancel = dialog()->findChild<QPushButton*>(key::kCancelTransfer);
  ASSERT_TRUE(cancel && cancel->isVisible());
  cancel->click();
  settle();
  EXPECT_TRUE(relay->offers.empty());
  EXPECT_EQ(transferLine(), "disk.img was cancelled.");
  EXPECT_TRUE(dialog()->findChildren<QProgressBar*>(key::kTransferProgress).isEmpty());
}

}  // namespace
}  // namespace screen_test
