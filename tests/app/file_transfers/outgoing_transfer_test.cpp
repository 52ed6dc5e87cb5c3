// Files the customer sends: the offer, the technician's decision and the
// chunked sending on the virtual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/protocol/file_id.h"
#include "transfer_fixture.h"

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace tolmira::testing {
namespace {

class OutgoingTransferTest : public TransferFixture {
 protected:
  // Writes `bytes` as a file and offers it; returns the announced id.
  std::string offer(const std::vector<std::uint8_t>& bytes, const std::string& name = "data.bin") {
    filePath = path(name);
    writeFile(filePath, bytes);
    EXPECT_EQ(outcome(transfers->offerFile(name, filePath, sha256Hex(bytes), std::int64_t(bytes.size()))), "");
    return link.lastControl().payload.value("id", "");
  }

  std::string filePath;
};

TEST_F(OutgoingTransferTest, OfferRefusesArgumentsTheProtocolDoesNotAllow) {
  const std::string digest(64, 'a');
  struct Case {
    std::string name;
    std::string sha256;
    std::int64_t size;
    std::string error;
  } cases[] = {
      {"a.txt", digest, 0, "ProtocolException: file must be between 1 byte and 1 GiB"},
      {"a.txt", digest, 1073741825, "ProtocolException: file must be between 1 byte and 1 GiB"},
      {"a.txt", std::string(64, 'A'), 5, "ProtocolException: file SHA-256 is invalid"},
      {"a.txt", std::string(63, 'a'), 5, "ProtocolException: file SHA-256 is invalid"},
      {" \u00a0 ", digest, 5, "ProtocolException: file name is invalid"},
      {std::string(241, 'n'), digest, 5, "ProtocolException: file name is invalid"},
      // Size is checked before the digest, the digest before the name.
      {"", "x", 0, "ProtocolException: file must be between 1 byte and 1 GiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(transfers->offerFile(c.name, "unused", c.sha256, c.size)), c.error);
  EXPECT_TRUE(link.controls.empty());
  EXPECT_TRUE(link.events.empty());
}

TEST_F(OutgoingTransferTest, OfferAnnouncesTheCleanedNameUnderAFreshId) {
  const std::string digest(64, 'b');
  ASSERT_EQ(outcome(transfers->offerFile(" a:b/c.txt ", "/nowhere", digest, 1073741824)), "");
  ASSERT_EQ(outcome(transfers->offerFile("a.txt", "/nowhere", digest, 1)), "");

  ASSERT_THAT(link.controlTypes(), ElementsAre("file.offer", "file.offer"));
  const protocol::Json& first = link.controls[0].payload;
  EXPECT_EQ(
      first.dump(),
      protocol::Json({{"id", first["id"]}, {"name", "a_b_c.txt"}, {"size", 1073741824}, {"sha256", digest}}).dump())
      << "members and their order";
  EXPECT_TRUE(protocol::isValidFileId(first["id"].get<std::string>()));
  EXPECT_NE(first["id"], link.controls[1].payload["id"]);
  EXPECT_THAT(link.fileTexts(), ElementsAre("Waiting for the technician to accept a_b_c.txt.",
                                            "Waiting for the technician to accept a.txt."));
}

TEST_F(OutgoingTransferTest, OfferThatCouldNotBeSentIsForgotten) {
  link.open = false;
  EXPECT_EQ(outcome(transfers->offerFile("a.txt", "/nowhere", std::string(64, 'c'), 3)),
            "Bad state: relay is not connected");
  ASSERT_EQ(link.refusedControls.size(), 1u);
  EXPECT_TRUE(link.events.empty());

  link.open = true;
  transfers->handleAccept(link.refusedControls[0].payload);
  EXPECT_TRUE(link.events.empty()) << "an acceptance of the unsent offer must not start sending";
}

TEST_F(OutgoingTransferTest, SendsTheFileInChunksPausedOnTheClockThenCompletes) {
  const auto bytes = patternBytes(65537);
  const std::string id = offer(bytes);
  transfers->handleAccept(idPayload(id));

  ASSERT_EQ(link.chunks.size(), 1u) << "the first chunk goes out at once";
  scheduler.advance(1999us);
  EXPECT_EQ(link.chunks.size(), 1u) << "the next chunk waits for the pause";
  scheduler.advance(1us);
  ASSERT_EQ(link.chunks.size(), 2u);
  scheduler.advance(2ms);

  EXPECT_EQ(link.chunks[0].offset, 0);
  EXPECT_EQ(link.chunks[0].data.size(), 65536u);
  EXPECT_EQ(link.chunks[1].offset, 65536);
  EXPECT_EQ(link.chunks[1].data.size(), 1u);
  std::vector<std::uint8_t> received = link.chunks[0].data;
  received.insert(received.end(), link.chunks[1].data.begin(), link.chunks[1].data.end());
  EXPECT_EQ(received, bytes);

  ASSERT_THAT(link.controlTypes(), ElementsAre("file.offer", "file.complete"));
  EXPECT_EQ(link.lastControl().payload.dump(),
            protocol::Json({{"id", id}, {"size", 65537}, {"sha256", sha256Hex(bytes)}}).dump());
  // One sequence series for controls and chunks.
  EXPECT_EQ(link.chunks[0].sequence, 1);
  EXPECT_EQ(link.chunks[1].sequence, 2);
  EXPECT_EQ(link.lastControl().sequence, 3);
  EXPECT_THAT(link.fileTexts(), ElementsAre("Waiting for the technician to accept data.bin.", "Sending data.bin\u2026",
                                            "data.bin was sent."));

  // The entry is gone: a late second acceptance sends nothing.
  transfers->handleAccept(idPayload(id));
  scheduler.runAllTimers();
  EXPECT_EQ(link.chunks.size(), 2u);
  EXPECT_EQ(link.fileTexts().size(), 3u);
}

// On a slow uplink the socket still holds earlier data: the next chunk is not
// even read until the socket has room again, so nothing piles up in memory.
TEST_F(OutgoingTransferTest, WaitsForRoomInTheSocketBeforeEachChunk) {
  const auto bytes = patternBytes(3 * 65536);
  const std::string id = offer(bytes);
  link.room = false;
  transfers->handleAccept(idPayload(id));
  scheduler.advance(10s);
  EXPECT_TRUE(link.chunks.empty());

  link.room = true;
  scheduler.advance(2ms);
  ASSERT_EQ(link.chunks.size(), 1u) << "room is looked for in 2 ms steps";
  link.room = false;
  scheduler.advance(1s);
  EXPECT_EQ(link.chunks.size(), 1u);
  link.room = true;
  scheduler.runAllTimers();
  EXPECT_EQ(link.chunks.size(), 3u);
  EXPECT_EQ(link.fileTexts().back(), "data.bin was sent.");
}

TEST_F(OutgoingTransferTest, SaysTheFileWasSentOnlyOnceItsBytesHaveLeft) {
  const std::string id = offer(patternBytes(65537));
  link.holdWrites = true;
  transfers->handleAccept(idPayload(id));
  scheduler.advance(1s);
  ASSERT_THAT(link.controlTypes(), ElementsAre("file.offer", "file.complete"));
  EXPECT_EQ(link.fileTexts().back(), "Sending data.bin…") << "the chunks are still in the socket";

  link.drain();
  scheduler.advance(2ms);
  EXPECT_EQ(link.fileTexts().back(), "data.bin was sent.");
}

TEST_F(OutgoingTransferTest, ASocketClosingWhileTheLastBytesAreQueuedIsNoSuccess) {
  const std::string id = offer(patternBytes(100));
  link.holdWrites = true;
  transfers->handleAccept(idPayload(id));
  scheduler.advance(10ms);
  link.open = false;
  scheduler.runAllTimers();
  EXPECT_EQ(link.fileTexts().back(), "data.bin could not be sent.");
}

TEST_F(OutgoingTransferTest, RepeatedAcceptanceDuringSendingStartsNoSecondStream) {
  const auto bytes = patternBytes(3 * 65536);
  const std::string id = offer(bytes);
  transfers->handleAccept(idPayload(id));
  transfers->handleAccept(idPayload(id));
  scheduler.runAllTimers();

  std::vector<std::int64_t> offsets;
  for (const auto& chunk : link.chunks) offsets.push_back(chunk.offset);
  EXPECT_THAT(offsets, ElementsAre(0, 65536, 131072));
  EXPECT_THAT(link.controlTypes(), ElementsAre("file.offer", "file.complete"));
}

TEST_F(OutgoingTransferTest, DeclineAndUnknownIdsAreHandledQuietly) {
  const std::string id = offer(patternBytes(10), "notes.txt");
  transfers->handleAccept(idPayload("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
  transfers->handleAccept(protocol::Json{{"id", 5}});
  transfers->handleReject(protocol::Json::object());
  transfers->handleReject(idPayload(id));
  transfers->handleAccept(idPayload(id));  // declined: no longer pending
  scheduler.runAllTimers();

  EXPECT_TRUE(link.chunks.empty());
  EXPECT_THAT(link.fileTexts(),
              ElementsAre("Waiting for the technician to accept notes.txt.", "The technician declined notes.txt."));
}

TEST_F(OutgoingTransferTest, FileChangedOnDiskEndsWithACancellation) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    std::size_t chunksSent;
  } cases[] = {
      {"truncated", [](const std::string& p) { std::filesystem::resize_file(p, 100); }, 1},
      {"grown", [](const std::string& p) { std::filesystem::resize_file(p, 65537 + 10); }, 2},
      {"deleted", [](const std::string& p) { std::filesystem::remove(p); }, 0},
      {"replaced by a directory",
       [](const std::string& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link.controls.clear();
    link.chunks.clear();
    link.events.clear();
    const std::string name = std::string(c.name) + ".bin";
    const std::string id = offer(patternBytes(65537), name);
    c.change(filePath);
    transfers->handleAccept(idPayload(id));
    scheduler.runAllTimers();

    EXPECT_EQ(link.chunks.size(), c.chunksSent);
    ASSERT_THAT(link.controlTypes(), ElementsAre("file.offer", "file.cancel"));
    EXPECT_EQ(link.lastControl().payload, idPayload(id));
    EXPECT_EQ(link.fileTexts().back(), name + " could not be sent.");
  }
}

TEST_F(OutgoingTransferTest, SocketClosedDuringTheTransferEndsItWithoutACancellation) {
  const std::string id = offer(patternBytes(5 * 65536));
  transfers->handleAccept(idPayload(id));
  scheduler.advance(2ms);
  link.open = false;
  scheduler.runAllTimers();

  EXPECT_EQ(link.chunks.size(), 2u);
  EXPECT_THAT(link.controlTypes(), ElementsAre("file.offer"));
  EXPECT_TRUE(link.refusedControls.empty()) << "no cancellation is attempted on a closed socket";
  EXPECT_EQ(link.fileTexts().back(), "data.bin could not be sent.");
}

TEST_F(OutgoingTransferTest, ATransferNeverGoesOnOverTheNextConnection) {
  const std::string id = offer(patternBytes(5 * 65536));
  transfers->handleAccept(idPayload(id));
  link.room = false;
  scheduler.advance(10ms);
  ++link.connection;  // support stopped and started again while the uplink was full
  link.room = true;
  scheduler.runAllTimers();

  EXPECT_EQ(link.chunks.size(), 1u);
  EXPECT_THAT(link.controlTypes(), ElementsAre("file.offer")) << "no cancellation for an id the new session never saw";
  EXPECT_EQ(link.fileTexts().back(), "data.bin could not be sent.");
}

TEST_F(OutgoingTransferTest, TechnicianLeavingDoesNotStopATransferUnderWay) {
  const auto bytes = patternBytes(2 * 65536);
  const std::string id = offer(bytes);
  transfers->handleAccept(idPayload(id));
  transfers->clearOutgoingOffers();
  scheduler.runAllTimers();

  EXPECT_EQ(link.chunks.size(), 2u);
  EXPECT_EQ(link.fileTexts().back(), "data.bin was sent.");
}

TEST_F(OutgoingTransferTest, TransfersDestroyedDuringAPauseSendNothingMore) {
  const std::string id = offer(patternBytes(4 * 65536));
  transfers->handleAccept(idPayload(id));
  transfers.reset();
  scheduler.runAllTimers();

  EXPECT_EQ(link.chunks.size(), 1u);
  EXPECT_THAT(link.controlTypes(), ElementsAre("file.offer"));
  EXPECT_EQ(link.fileTexts().back(), "Sending data.bin\u2026");
}

}  // namespace
}  // namespace tolmira::testing
