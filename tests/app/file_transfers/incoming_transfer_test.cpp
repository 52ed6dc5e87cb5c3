// Chunks, completion, cancellation and discarding of files the technician
// sends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "app/services/sha256.h"
#include "event_loop_turns.h"
#include "incoming_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace tolmira::testing {
namespace {

using IncomingTransferTest = IncomingTransferFixture;

TEST_F(IncomingTransferTest, VerifiedFileReplacesTheDestination) {
  const auto bytes = patternBytes(65537);
  const std::string destination = path("report.pdf");
  writeFile(destination, patternBytes(10, 9));  // an older file the customer chose to replace
  offerAndAccept(kIdA, bytes, destination);
  deliver(kIdA, bytes);
  EXPECT_EQ(complete(kIdA, bytes), "");

  EXPECT_EQ(readFile(destination), bytes);
  EXPECT_EQ(link.fileTexts().back(), "report.pdf was saved.");
}

// Verifying reads the whole file; the event loop must keep turning meanwhile
// (pings, input), or a large file would stall the connection.
// A file of two and a bit hashing slices, received whole; its completion is
// started and left running.
class LargeIncomingFileTest : public IncomingTransferTest {
 protected:
  engine::testing::TaskProbe<void> receiveAndStartCompleting() {
    offerAndAccept(kIdA, bytes, path("big.bin"), "big.bin");
    deliver(kIdA, bytes);
    return engine::testing::TaskProbe<void>(transfers->handleComplete(
        protocol::Json({{"id", kIdA}, {"size", bytes.size()}, {"sha256", sha256Hex(bytes)}})));
  }
  const std::vector<std::uint8_t> bytes = patternBytes(2 * kHashSliceBytes + 100);
};

TEST_F(LargeIncomingFileTest, VerifyingALargeFileLetsTheEventLoopTurn) {
  const auto completing = receiveAndStartCompleting();
  EXPECT_GE(turnsWhileRunning(scheduler, completing), 1);
  EXPECT_EQ(completing.errorText(), "");
  EXPECT_EQ(link.fileTexts().back(), "big.bin was saved.");
  EXPECT_EQ(readFile(path("big.bin")), bytes);
}

TEST_F(LargeIncomingFileTest, TransfersDestroyedWhileAFileIsVerifiedReportNothing) {
  const auto completing = receiveAndStartCompleting();
  const auto eventsBefore = link.events.size();
  transfers.reset();
  scheduler.runUntilIdle();

  EXPECT_TRUE(completing.done());
  EXPECT_EQ(link.events.size(), eventsBefore) << "nobody is left to tell";
}

TEST_F(IncomingTransferTest, ChunksThatDoNotContinueTheFileAreViolations) {
  const auto bytes = patternBytes(3 * 65536);
  const std::span<const std::uint8_t> all(bytes);
  struct Case {
    const char* name;
    std::string id;
    std::uint64_t offset;
    std::span<const std::uint8_t> data;
    std::string error;
  } cases[] = {
      {"not accepted", kIdB, 65536, all.first(10), "ProtocolException: file packet was not accepted"},
      {"overlapping", kIdA, 65535, all.first(10), "ProtocolException: invalid incoming file offset"},
      {"leaving a gap", kIdA, 65537, all.first(10), "ProtocolException: invalid incoming file offset"},
      {"empty", kIdA, 65536, all.first(0), "ProtocolException: invalid incoming file offset"},
      {"too long", kIdA, 65536, all.first(65537), "ProtocolException: invalid incoming file offset"},
      {"past the announced size", kIdA, 65536, all.first(101), "ProtocolException: invalid incoming file offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transfers = std::make_unique<FileTransfers>(link);
    transfers->handleOffer(offerPayload(kIdB, "b.bin", 10, sha256Hex(bytes)));  // offered, never accepted
    offerAndAccept(kIdA, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 65536 + 100), path("a.bin"));
    ASSERT_EQ(chunk(kIdA, 0, all.first(65536)), "");
    EXPECT_EQ(chunk(c.id, c.offset, c.data), c.error);
  }
}

TEST_F(IncomingTransferTest, FileThatFailsToSaveIsReportedAndTheConnectionGoesOn) {
  const auto bytes = patternBytes(70000);
  auto corrupted = bytes;
  corrupted[69999] ^= 1;
  struct Case {
    const char* name;
    std::function<void(IncomingTransferFixture&, const std::string& destination)> prepare;
    std::vector<std::uint8_t> delivered;
  } cases[] = {
      {"ended early", {}, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 65536)},
      {"digest differs", {}, corrupted},
      {"destination is a directory",
       [](IncomingTransferFixture&, const std::string& destination) {
         std::filesystem::create_directories(destination + "/keep");
       },
       bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string destination = path(std::string(c.name) + ".bin");
    offerAndAccept(kIdA, bytes, destination, "data.bin");
    if (c.prepare) c.prepare(*this, destination);
    deliver(kIdA, c.delivered);
    EXPECT_EQ(complete(kIdA, bytes), "") << "no violation: the connection stays";

    EXPECT_EQ(link.fileTexts().back(), "data.bin could not be saved.");
    EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());
    if (std::filesystem::is_directory(destination)) {
      EXPECT_TRUE(std::filesystem::exists(destination + "/keep"));
    }
  }
}

TEST_F(IncomingTransferTest, CompletionNotMatchingTheAcceptedFileIsAViolation) {
  const auto bytes = patternBytes(100);
  const std::string digest = sha256Hex(bytes);
  const protocol::Json mismatching[] = {
      {{"id", kIdA}, {"size", 100}, {"sha256", sha256Hex(patternBytes(100, 2))}},
      {{"id", kIdA}, {"size", 99}, {"sha256", digest}},
      {{"id", kIdA}, {"size", std::numeric_limits<std::uint64_t>::max()}, {"sha256", digest}},
      {{"id", kIdB}, {"size", 100}, {"sha256", digest}},
  };
  for (const auto& payload : mismatching) {
    SCOPED_TRACE(payload.dump());
    offerAndAccept(kIdA, bytes, path("a.bin"));
    deliver(kIdA, bytes);
    EXPECT_EQ(complete(payload), "ProtocolException: file completion does not match the accepted offer");
    transfers->handleOffer(offerPayload(kIdB, "b.bin", 100, digest));  // pending only; not accepted
  }
  EXPECT_FALSE(std::filesystem::exists(path("a.bin")));
}

TEST_F(IncomingTransferTest, MalformedCompletionOrCancellationIsAViolation) {
  const std::string digest(64, 'f');
  const protocol::Json completions[] = {
      {{"size", 1}, {"sha256", digest}},
      {{"id", 1}, {"size", 1}, {"sha256", digest}},
      {{"id", kIdA}, {"size", 1.0}, {"sha256", digest}},
      {{"id", kIdA}, {"size", "1"}, {"sha256", digest}},
      {{"id", kIdA}, {"size", 1}},
  };
  for (const auto& payload : completions) EXPECT_EQ(complete(payload), "ProtocolException: invalid file completion");
  EXPECT_EQ(outcome(transfers->handleCancel(protocol::Json({{"id", nullptr}}))),
            "ProtocolException: invalid file cancellation");
}

TEST_F(IncomingTransferTest, CancellationDropsThePartialFile) {
  const auto bytes = patternBytes(200000);
  offerAndAccept(kIdA, bytes, path("big.iso"), "big.iso");
  ASSERT_EQ(chunk(kIdA, 0, std::span(bytes).first(65536)), "");
  transfers->handleOffer(offerPayload(kIdB, "pending.txt", 5, sha256Hex(bytes)));

  EXPECT_EQ(outcome(transfers->handleCancel(protocol::Json({{"id", kIdB}}))), "") << "offer not accepted";
  EXPECT_EQ(outcome(transfers->handleCancel(protocol::Json({{"id", kIdA}}))), "");
  EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());
  EXPECT_EQ(link.fileTexts().back(), "big.iso was cancelled by the technician.");
  EXPECT_EQ(chunk(kIdA, 65536, std::span(bytes).subspan(65536, 10)), "ProtocolException: file packet was not accepted");
}

TEST_F(IncomingTransferTest, DiscardingDropsPartialFilesButKeepsUnansweredOffers) {
  const auto bytes = patternBytes(1000);
  offerAndAccept(kIdA, bytes, path("a.bin"));
  ASSERT_EQ(chunk(kIdA, 0, std::span(bytes).first(10)), "");
  transfers->handleOffer(offerPayload(kIdB, "b.bin", 1000, sha256Hex(bytes)));
  const auto eventsBefore = link.events.size();

  EXPECT_EQ(outcome(transfers->clearIncomingFiles()), "");
  EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());
  EXPECT_EQ(link.events.size(), eventsBefore);
  EXPECT_EQ(chunk(kIdA, 10, std::span(bytes).subspan(10, 10)), "ProtocolException: file packet was not accepted");
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, path("b.bin"))), "");
}

TEST_F(IncomingTransferTest, PartialFilesGoWithTheirOwner) {
  const auto bytes = patternBytes(1000);
  offerAndAccept(kIdA, bytes, path("a.bin"));
  ASSERT_EQ(chunk(kIdA, 0, std::span(bytes).first(10)), "");
  transfers.reset();
  EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());
}

TEST_F(IncomingTransferTest, ReofferedIdAcceptedElsewhereDropsTheEarlierPartialFile) {
  const auto bytes = patternBytes(1000);
  offerAndAccept(kIdA, bytes, path("first.bin"));
  ASSERT_EQ(chunk(kIdA, 0, std::span(bytes).first(10)), "");
  offerAndAccept(kIdA, bytes, path("second.bin"));

  EXPECT_EQ(leftoverDownloads(dir.path().toStdString()).size(), 1u) << "the first partial file is gone";
  deliver(kIdA, bytes);
  EXPECT_EQ(complete(kIdA, bytes), "");
  EXPECT_EQ(readFile(path("second.bin")), bytes);
}

// The technician's console offers the same id again after a hiccup; the
// customer picks the same place. The earlier entry is being replaced, so it
// cannot count as another file using that destination, and the new partial
// file must survive the old one's cleanup.
TEST_F(IncomingTransferTest, ReofferedIdAcceptedIntoTheSameDestinationStartsAfresh) {
  const auto bytes = patternBytes(1000);
  offerAndAccept(kIdA, bytes, path("same.bin"));
  ASSERT_EQ(chunk(kIdA, 0, std::span(bytes).first(10)), "");
  offerAndAccept(kIdA, bytes, path("same.bin"));

  EXPECT_EQ(leftoverDownloads(dir.path().toStdString()).size(), 1u) << "the first partial file is gone";
  EXPECT_EQ(chunk(kIdA, 10, std::span(bytes).subspan(10)), "ProtocolException: invalid incoming file offset")
      << "the new download starts at 0";
  deliver(kIdA, bytes);
  EXPECT_EQ(complete(kIdA, bytes), "");
  EXPECT_EQ(readFile(path("same.bin")), bytes);
}

// Limits the size of files this process may write, so that writes fail with
// EFBIG as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_;
};

TEST_F(IncomingTransferTest, AFileThatCannotBeWrittenIsDroppedAndTheConnectionGoesOn) {
  // A full disk is the customer's side, not the gateway's: that file goes,
  // the technician hears of it, and what it had already sent is let go.
  const auto bytes = patternBytes(3 * 65536);
  offerAndAccept(kIdA, bytes, path("a.bin"), "a.bin");
  {
    FileSizeLimit limit(100000);
    ASSERT_EQ(chunk(kIdA, 0, std::span(bytes).first(65536)), "");
    EXPECT_EQ(chunk(kIdA, 65536, std::span(bytes).subspan(65536, 65536)), "");
  }
  EXPECT_EQ(link.fileTexts().back(), "a.bin could not be saved.");
  EXPECT_EQ(link.lastControl().type, "file.cancel");
  EXPECT_EQ(link.lastControl().payload, protocol::Json({{"id", kIdA}}));
  EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());

  EXPECT_EQ(chunk(kIdA, 2 * 65536, std::span(bytes).subspan(2 * 65536, 65536)), "") << "already on its way";
  EXPECT_EQ(complete(kIdA, bytes), "");
  EXPECT_FALSE(std::filesystem::exists(path("a.bin")));

  // The next file is received as usual.
  const auto other = patternBytes(1000);
  offerAndAccept(kIdB, other, path("b.bin"), "b.bin");
  deliver(kIdB, other);
  EXPECT_EQ(complete(kIdB, other), "");
  EXPECT_EQ(link.fileTexts().back(), "b.bin was saved.");
  EXPECT_EQ(chunk(kIdB, 0, std::span(other).first(10)), "ProtocolException: file packet was not accepted")
      << "only files dropped here are let go";
}

}  // namespace
}  // namespace tolmira::testing
