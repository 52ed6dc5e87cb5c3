// Files through the relay client: the routing of file messages and packets,
// their place in the shared sequence series, and no partial download left
// behind when the gateway breaks the rules. The transfer rules themselves
// are the file transfers' own tests.

#include <gmock/gmock.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/services/sha256.h"
#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kIncomingId = "incomingFileId_0123456789abcdefg";

std::vector<std::uint8_t> patternBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

std::string sha256Of(const std::vector<std::uint8_t>& bytes) {
  Sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

std::uint64_t sequenceOf(const std::vector<std::uint8_t>& packet) {
  std::uint64_t sequence = 0;
  for (int i = 8; i < 16; ++i) sequence = (sequence << 8) | packet[static_cast<std::size_t>(i)];
  return sequence;
}

class FileRoutingTest : public RelayClientTest {
 protected:
  std::string path(const std::string& name) const {
    return directory.filePath(QString::fromStdString(name)).toStdString();
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path().toStdString()))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // The technician offers a file and the customer accepts it.
  void offerAndAccept(const std::vector<std::uint8_t>& content, const std::string& destination) {
    receive("file.offer",
            {{"id", kIncomingId}, {"name", "report.pdf"}, {"size", content.size()}, {"sha256", sha256Of(content)}});
    engine::testing::runTask(scheduler, client->acceptFile(kIncomingId, destination));
  }
  void receiveChunk(std::uint64_t offset, std::span<const std::uint8_t> data) {
    connector_->latest().receiveBinary(
        protocol::encodeFileChunkPacket(kIncomingId, static_cast<std::int64_t>(offset), data, nextIncomingSequence()));
    scheduler.runUntilIdle();
  }

  QTemporaryDir directory;
};

TEST_F(FileRoutingTest, AnOutgoingFileTakesItsNumbersFromTheSharedSeries) {
  const auto content = patternBytes(65537);
  const std::string source = path("notes.txt");
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
  FakeRelaySocket& socket = connect();

  engine::testing::runTask(scheduler, client->offerFile("notes.txt", source, sha256Of(content), 65537));
  const auto offer = sentOfType("file.offer");
  ASSERT_EQ(offer.size(), 1u);
  receive("file.accept", {{"id", offer[0]["payload"]["id"]}});
  engine::testing::runTask(scheduler, client->sendChat("between the chunks"));
  scheduler.advance(10ms);

  ASSERT_EQ(socket.sentBinaries.size(), 2u);
  const auto messages = socket.sentMessages();
  // hello 0, offer 1, chunk 2, chat 3, chunk 4, complete 5
  EXPECT_EQ(sequenceOf(socket.sentBinaries[0]), 2u);
  EXPECT_EQ(messages[2]["type"], "chat");
  EXPECT_EQ(messages[2]["sequence"], 3);
  EXPECT_EQ(sequenceOf(socket.sentBinaries[1]), 4u);
  EXPECT_EQ(messages[3]["type"], "file.complete");
  EXPECT_EQ(messages[3]["sequence"], 5);
  EXPECT_THAT(log->fileTexts(), ElementsAre("Waiting for the technician to accept notes.txt.",
                                            "Sending notes.txt\u2026", "notes.txt was sent."));
}

// A slow uplink: the socket writes only what the test lets through. Chunks
// wait while more than 512 KiB is unwritten, so the backlog stays bounded
// and a ping never waits behind a whole file.
TEST_F(FileRoutingTest, AnUploadNeverQueuesMoreThanTheBoundAndReportsSentOnlyOnceWritten) {
  constexpr std::size_t kSize = 40 * 65536;
  const auto content = patternBytes(kSize);
  const std::string source = path("big.bin");
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), kSize);
  FakeRelaySocket& socket = connect();
  socket.holdWrites = true;
  engine::testing::runTask(scheduler, client->offerFile("big.bin", source, sha256Of(content), kSize));
  receive("file.accept", {{"id", sentOfType("file.offer")[0]["payload"]["id"]}});
  scheduler.advance(10s);

  const std::size_t chunksBeforeTheBound = socket.sentBinaries.size();
  EXPECT_LE(socket.queued, kMaxQueuedBytes + 65592) << "at most one chunk beyond the bound";
  EXPECT_LT(chunksBeforeTheBound, 10u);
  // The uplink drains; the rest follows without ever passing the bound.
  while (socket.sentBinaries.size() < 40) {
    socket.queued = std::max<std::int64_t>(0, socket.queued - 100000);
    scheduler.advance(2ms);
    EXPECT_LE(socket.queued, kMaxQueuedBytes + 65592);
  }
  scheduler.advance(1s);
  EXPECT_EQ(sentOfType("file.complete").size(), 1u);
  EXPECT_EQ(log->fileTexts().back(), "Sending big.bin\u2026") << "the tail is still unwritten";
  socket.queued = 0;
  scheduler.advance(2ms);
  EXPECT_EQ(log->fileTexts().back(), "big.bin was sent.");
}

TEST_F(FileRoutingTest, AnIncomingFileIsWrittenVerifiedAndMovedIntoPlace) {
  const auto content = patternBytes(70000);
  connect();
  offerAndAccept(content, path("report.pdf"));
  receiveChunk(0, std::span(content).first(65536));
  receiveChunk(65536, std::span(content).subspan(65536));
  receive("file.complete", {{"id", kIncomingId}, {"size", content.size()}, {"sha256", sha256Of(content)}});

  EXPECT_THAT(log->fileTexts(), ElementsAre("Your technician wants to send report.pdf.", "Receiving report.pdf\u2026",
                                            "report.pdf was saved."));
  EXPECT_THAT(leftovers(), ElementsAre("report.pdf"));
  EXPECT_EQ(sha256HexOfFile(path("report.pdf")), sha256Of(content));
}

TEST_F(FileRoutingTest, BrokenFileDataLeavesNoPartialDownloadBehind) {
  const auto content = patternBytes(70000);
  connect();
  offerAndAccept(content, path("report.pdf"));
  receiveChunk(0, std::span(content).first(65536));
  receiveChunk(65535, std::span(content).subspan(65535));

  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidFileData));
  EXPECT_THAT(diagnostics,
              ElementsAre(std::string(kDiagnosticPrefix) + "ProtocolException: invalid incoming file offset"));
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(FileRoutingTest, ATechnicianLeavingDropsPartialDownloadsButKeepsUnansweredOffers) {
  const auto content = patternBytes(100);
  connect();
  offerAndAccept(content, path("report.pdf"));
  receiveChunk(0, std::span(content).first(10));
  const std::string otherId = "otherFileId_0123456789abcdefghij";
  receive("file.offer", {{"id", otherId}, {"name", "b.txt"}, {"size", 5}, {"sha256", std::string(64, 'a')}});
  receive("technician.disconnected");

  EXPECT_THAT(leftovers(), IsEmpty());
  TaskProbe<void> accepting(client->acceptFile(otherId, path("b.txt")));
  scheduler.runUntilIdle();
  EXPECT_FALSE(accepting.failed()) << accepting.errorText();
}

}  // namespace
}  // namespace tolmira::testing
