// Chat and files from the session's side: chat lines, files the customer
// offers (size check, digest) and files the technician offers (save dialog,
// declining, unattended mode).

#include <QFile>
#include <QTemporaryDir>

#include "app/protocol/protocol_exception.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;

const std::string kFileId = "F1le_0123456789-abcdefghijklmnop";

class ChatAndFilesTest : public SessionTest {
 public:
  // A file of `size` bytes in the test's own folder; sparse past its content.
  std::string makeFile(const char* name, std::int64_t size, const QByteArray& content = {}) {
    const QString path = folder.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    EXPECT_TRUE(file.resize(size));
    return path.toStdString();
  }
  std::optional<std::string> transferLine() const {
    return Access::transferStatus(const_cast<ChatAndFilesTest*>(this)->state());
  }

  QTemporaryDir folder;
};

TEST_F(ChatAndFilesTest, AChatLineIsSentTrimmedAndJoinsTheHistory) {
  mount();
  reachCapturing();
  deliver(relay_event::ChatReceived{std::string("How can I help?")});
  Access::setChatText(state(), QStringLiteral("  My printer is offline \t"));
  Access::sendChat(state());
  settle();
  EXPECT_THAT(relay->chats, ElementsAre("My printer is offline"));
  ASSERT_EQ(Access::messages(state()).size(), 2u);
  EXPECT_FALSE(Access::messages(state())[0].local);
  EXPECT_TRUE(Access::messages(state())[1].local);
  EXPECT_EQ(Access::messages(state())[1].text, "My printer is offline");
  EXPECT_EQ(Access::chatText(state()), "");
}

TEST_F(ChatAndFilesTest, AChatLineThatIsNotSentStaysInTheField) {
  mount();
  reachWaiting();
  Access::setChatText(state(), QStringLiteral("   "));
  Access::sendChat(state());
  settle();
  EXPECT_TRUE(relay->chats.empty()) << "only spaces";
  EXPECT_EQ(Access::chatText(state()), "   ") << "the field is not cleared";

  relay->script("sendChat").fail(tolmira::protocol::ProtocolException("chat text is invalid"));
  Access::setChatText(state(), QStringLiteral("hello"));
  Access::sendChat(state());
  settle();
  EXPECT_EQ(status(), "chat text is invalid");
  EXPECT_EQ(Access::chatText(state()), "hello");
  EXPECT_TRUE(Access::messages(state()).empty());
  EXPECT_EQ(phase(), SupportPhase::waiting) << "a chat failure does not end the session";

  Access::stop(state());
  settle();
  Access::sendChat(state());
  settle();
  EXPECT_EQ(relay->chats.size(), 1u) << "no session, nothing sent";
  EXPECT_EQ(Access::chatText(state()), "hello");
}

TEST_F(ChatAndFilesTest, AnOfferedFileCarriesItsNameSizeAndDigest) {
  mount();
  reachCapturing();
  dialogs.openAnswer = makeFile("notes.txt", 3, "abc");
  Access::offerFile(state());
  settle();
  ASSERT_EQ(relay->offers.size(), 1u);
  EXPECT_EQ(relay->offers[0].name, "notes.txt");
  EXPECT_EQ(relay->offers[0].path, *dialogs.openAnswer);
  EXPECT_EQ(relay->offers[0].size, 3);
  EXPECT_EQ(relay->offers[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(transferLine(), "Preparing notes.txt\u2026") << "the relay's own events take over from here";
}

TEST_F(ChatAndFilesTest, AFileOutsideOneByteToOneGibibyteIsRefusedAndNotOffered) {
  mount();
  reachCapturing();
  for (const std::int64_t size : {std::int64_t{0}, std::int64_t{1073741825}}) {
    SCOPED_TRACE(size);
    dialogs.openAnswer = makeFile(size ? "big.bin" : "empty.bin", size);
    Access::offerFile(state());
    settle();
    EXPECT_EQ(transferLine(), "Choose a file between 1 byte and 1 GiB.");
  }
  EXPECT_TRUE(relay->offers.empty());

  dialogs.openAnswer = makeFile("exact.bin", 1073741824);
  Access::offerFile(state());
  scheduler.runAllTimers();
  settle();
  ASSERT_EQ(relay->offers.size(), 1u) << "exactly 1 GiB is offered";
  EXPECT_EQ(relay->offers[0].size, 1073741824);
}

TEST_F(ChatAndFilesTest, CancellingTheOpenDialogOffersNothingAndAFailedOfferShowsOnTheTransferLine) {
  mount();
  reachCapturing();
  Access::offerFile(state());
  settle();
  EXPECT_EQ(dialogs.opened, 1);
  EXPECT_EQ(transferLine(), std::nullopt);

  dialogs.openAnswer = makeFile("a.txt", 1, "x");
  relay->script("offerFile").fail(tolmira::protocol::ProtocolException("file name is invalid"));
  Access::offerFile(state());
  settle();
  EXPECT_EQ(transferLine(), "file name is invalid");
  EXPECT_EQ(phase(), SupportPhase::connected);

  dialogs.openAnswer = folder.filePath("vanished.txt").toStdString();
  Access::offerFile(state());
  settle();
  EXPECT_THAT(transferLine().value_or(""), ::testing::HasSubstr("vanished.txt"));
}

TEST_F(ChatAndFilesTest, AnOfferedFileIsSavedWhereTheCustomerChooses) {
  mount();
  reachCapturing();
  dialogs.saveAnswer = "/home/ada/Downloads/report.pdf";
  deliver(fileOffer(kFileId, "report.pdf"));
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("report.pdf"));
  EXPECT_THAT(relay->acceptedFiles, ElementsAre(std::make_pair(kFileId, *dialogs.saveAnswer)));
  EXPECT_TRUE(relay->rejectedFiles.empty());
  EXPECT_EQ(transferLine(), "Your technician wants to send report.pdf.");
}

TEST_F(ChatAndFilesTest, CancellingTheSaveDialogDeclinesTheOffer) {
  mount();
  reachCapturing();
  deliver(fileOffer(kFileId, "a.txt"));
  EXPECT_THAT(relay->rejectedFiles, ElementsAre(kFileId));
  EXPECT_TRUE(relay->acceptedFiles.empty());
  EXPECT_EQ(transferLine(), "a.txt was declined.");
}

TEST_F(ChatAndFilesTest, AnAcceptThatFailsDeclinesTheOfferAndSaysWhy) {
  mount();
  reachCapturing();
  dialogs.saveAnswer = "/read-only/a.txt";
  relay->script("acceptFile")
      .fail(tolmira::protocol::ProtocolException("another file is already using that destination"));
  deliver(fileOffer(kFileId, "a.txt"));
  EXPECT_THAT(relay->rejectedFiles, ElementsAre(kFileId)) << "the technician is not left waiting";
  EXPECT_EQ(transferLine(), "another file is already using that destination");
}

TEST_F(ChatAndFilesTest, OffersAreAnsweredOneSaveDialogAtATimeInOrder) {
  mount();
  reachCapturing();
  dialogs.holdSaves = true;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) relay->emitEvent(fileOffer(std::string("id-") + name, name));
  settle();
  EXPECT_EQ(dialogs.openSaveDialogs(), 1u) << "a second dialog opened over the first";
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt"));
  dialogs.answerSave(std::nullopt);
  settle();
  EXPECT_THAT(relay->rejectedFiles, ElementsAre("id-a.txt"));
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt", "b.txt"));
  dialogs.answerSave("/home/ada/b.txt");
  settle();
  dialogs.answerSave("/home/ada/c.txt");
  settle();
  EXPECT_THAT(relay->acceptedFiles,
              ElementsAre(std::make_pair(std::string("id-b.txt"), std::string("/home/ada/b.txt")),
                          std::make_pair(std::string("id-c.txt"), std::string("/home/ada/c.txt"))));
  EXPECT_EQ(dialogs.openSaveDialogs(), 0u);
}

TEST_F(ChatAndFilesTest, OffersBeyondTwentyWaitingAreDeclinedAtOnce) {
  mount();
  reachCapturing();
  dialogs.holdSaves = true;
  for (int i = 0; i < 300; ++i) relay->emitEvent(fileOffer("id-" + std::to_string(i), "f.txt"));
  settle();
  EXPECT_EQ(dialogs.openSaveDialogs(), 1u);
  // One open, twenty waiting, the rest declined.
  ASSERT_EQ(relay->rejectedFiles.size(), 279u);
  EXPECT_EQ(relay->rejectedFiles.front(), "id-21");
  EXPECT_EQ(relay->rejectedFiles.back(), "id-299");
  while (dialogs.openSaveDialogs() > 0) {
    dialogs.answerSave(std::nullopt);
    settle();
  }
  EXPECT_EQ(dialogs.saveSuggestions.size(), 21u);
}

TEST_F(ChatAndFilesTest, OffersStillWaitingGoWithTheSession) {
  mount();
  reachCapturing();
  dialogs.holdSaves = true;
  for (const char* name : {"a.txt", "b.txt"}) relay->emitEvent(fileOffer(std::string("id-") + name, name));
  settle();
  Access::stop(state());
  settle();
  dialogs.answerSave(std::nullopt);
  settle();
  EXPECT_EQ(dialogs.openSaveDialogs(), 0u) << "no dialog for an offer of a session that ended";
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt"));
}

// The customer answers through the session's intent, as a screen of its own
// would, while the save dialog is still open; the dialog's later answer and
// every id but the one being answered change nothing.
TEST_F(ChatAndFilesTest, AnOfferIsAnsweredThroughTheSessionsIntent) {
  using Accepted = std::pair<std::string, std::string>;
  mount();
  reachCapturing();
  dialogs.holdSaves = true;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) relay->emitEvent(fileOffer(std::string("id-") + name, name));
  settle();
  ASSERT_EQ(dialogs.openSaveDialogs(), 1u);

  Access::answerOffer(state(), "id-b.txt", "/home/ada/b.txt");  // waiting, not being answered
  Access::answerOffer(state(), "id-unknown", std::nullopt);
  settle();
  EXPECT_TRUE(relay->acceptedFiles.empty());
  EXPECT_TRUE(relay->rejectedFiles.empty());

  Access::answerOffer(state(), "id-a.txt", "/home/ada/a.txt");
  settle();
  EXPECT_THAT(relay->acceptedFiles, ElementsAre(Accepted{"id-a.txt", "/home/ada/a.txt"}));
  Access::answerOffer(state(), "id-a.txt", std::nullopt);  // answered already
  settle();
  EXPECT_TRUE(relay->rejectedFiles.empty());
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt")) << "no second dialog while the first is open";
  dialogs.answerSave("/home/ada/elsewhere.txt");  // too late: the offer has its answer
  settle();
  EXPECT_THAT(relay->acceptedFiles, ElementsAre(Accepted{"id-a.txt", "/home/ada/a.txt"}));
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt", "b.txt"));

  relay->script("rejectFile").hold();
  Access::answerOffer(state(), "id-b.txt", std::nullopt);
  settle();
  EXPECT_THAT(relay->rejectedFiles, ElementsAre("id-b.txt"));
  dialogs.answerSave(std::nullopt);
  settle();
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt", "b.txt"))
      << "the next offer waits for the answer to go out";
  relay->script("rejectFile").release();
  settle();
  EXPECT_EQ(transferLine(), "b.txt was declined.");
  EXPECT_THAT(relay->rejectedFiles, ElementsAre("id-b.txt")) << "declined once";
  EXPECT_THAT(dialogs.saveSuggestions, ElementsAre("a.txt", "b.txt", "c.txt"));

  dialogs.answerSave("/home/ada/c.txt");  // the dialog answers the same way
  settle();
  EXPECT_THAT(relay->acceptedFiles,
              ElementsAre(Accepted{"id-a.txt", "/home/ada/a.txt"}, Accepted{"id-c.txt", "/home/ada/c.txt"}));
  Access::answerOffer(state(), "id-c.txt", std::nullopt);  // nothing is being answered any more
  settle();
  EXPECT_THAT(relay->rejectedFiles, ElementsAre("id-b.txt"));
  EXPECT_EQ(dialogs.openSaveDialogs(), 0u);
}

TEST_F(ChatAndFilesTest, AnUnattendedSessionDeclinesOfferedFilesWithoutADialog) {
  host->capabilitiesValue.unattended = true;
  host->capabilitiesValue.unattendedName = "Kiosk 4";
  mount();
  settle();
  ASSERT_TRUE(Access::unattended(state()));
  ASSERT_EQ(phase(), SupportPhase::waiting);
  dialogs.saveAnswer = "/tmp/should-not-be-used";
  deliver(fileOffer(kFileId, "a.txt"));
  EXPECT_THAT(relay->rejectedFiles, ElementsAre(kFileId));
  EXPECT_TRUE(dialogs.saveSuggestions.empty());
  EXPECT_TRUE(relay->acceptedFiles.empty());
}

}  // namespace
}  // namespace session_test
