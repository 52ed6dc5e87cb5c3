// Finishing a received file: the flush, the digest and the move into place
// run on the file worker, one job at a time here, so the tests can act in
// between and hold a step back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/services/file_transfers/incoming_transfers.h"
#include "app/services/file_transfers/partial_download_name.h"
#include "incoming_fixture.h"
#include "manual_file_worker.h"

namespace tolmira::testing {
namespace {

using engine::testing::TaskProbe;

class FinishingTest : public IncomingTransferFixture {
 protected:
  FinishingTest() { transfers = std::make_unique<FileTransfers>(link, worker); }

  void TearDown() override {
    transfers.reset();
    // Held jobs run, so every partial file is deleted and nothing waits.
    for (int i = 0; i < 100 && (worker->waiting() > 0 || scheduler.pendingTaskCount() > 0); ++i) {
      while (worker->runNext()) {
      }
      scheduler.runUntilIdle();
    }
    IncomingTransferFixture::TearDown();
  }

  // Receives `bytes` whole under `id` and starts completing them.
  TaskProbe<void> receiveAndStartCompleting(const std::string& id, const std::vector<std::uint8_t>& bytes,
                                            const std::string& destination) {
    offerAndAccept(id, bytes, destination, "a.bin");
    deliver(id, bytes);
    TaskProbe<void> completing(
        transfers->handleComplete(protocol::Json({{"id", id}, {"size", bytes.size()}, {"sha256", sha256Hex(bytes)}})));
    scheduler.runUntilIdle();
    return completing;
  }

  // Runs jobs until the whole file was read for its digest: next is the move into place.
  void runUntilVerified(std::int64_t size) {
    for (int i = 0; i < 100; ++i) {
      scheduler.runUntilIdle();
      for (const FileProgress& report : link.progress)
        if (report.stage == FileProgressStage::verifying && report.done == size) return;
      ASSERT_TRUE(worker->runNext()) << "no job left before the file was verified";
    }
  }

  void runAllJobs() {
    for (int i = 0; i < 100; ++i) {
      scheduler.runUntilIdle();
      if (!worker->runNext()) return;
    }
  }

  std::vector<std::string> partialFiles() const { return leftoverDownloads(dir.path().toStdString()); }

  std::shared_ptr<ManualFileWorker> worker = std::make_shared<ManualFileWorker>(scheduler);
};

// While a file is flushed, read and moved, another accepted file must not
// take its place: that used to delete and recreate the first one's
// temporary file, losing both or saving the second one's bytes as the first.
TEST_F(FinishingTest, AFileBeingFinishedKeepsItsDestination) {
  const auto first = patternBytes(70000, 1);
  const auto second = patternBytes(500, 2);
  const std::string destination = path("report.bin");
  const auto completing = receiveAndStartCompleting(kIdA, first, destination);
  ASSERT_FALSE(completing.done()) << "the flush waits on the worker";

  transfers->handleOffer(offerPayload(kIdB, "b.bin", std::int64_t(second.size()), sha256Hex(second)));
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, destination)),
            "ProtocolException: another file is already using that destination");
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, path("REPORT.bin"))),
            "ProtocolException: another file is already using that destination");

  runAllJobs();
  ASSERT_TRUE(completing.done());
  EXPECT_EQ(completing.errorText(), "");
  EXPECT_EQ(link.fileTexts().back(), "a.bin was saved.");
  EXPECT_EQ(readFile(destination), first);
  // Finished: the place is free again.
  EXPECT_EQ(outcome(transfers->acceptFile(kIdB, destination)), "");
}

TEST_F(FinishingTest, ADestinationThatNamesATemporaryFileIsRefused) {
  const auto bytes = patternBytes(100);
  offerAndAccept(kIdA, bytes, path("report.bin"));
  const auto inUse = partialFiles();
  ASSERT_EQ(inUse.size(), 1u);
  transfers->handleOffer(offerPayload(kIdB, "b.bin", 100, sha256Hex(bytes)));

  for (const std::string& destination : {inUse[0], path(".AAAAAAAAAAAAAAAA.tolmira-download")}) {
    EXPECT_EQ(outcome(transfers->acceptFile(kIdB, destination)),
              "ProtocolException: another file is already using that destination")
        << destination;
  }
  EXPECT_EQ(partialFiles(), inUse);
}

// Something put under the temporary file's name after it was written is not
// what was verified: it is neither moved into place nor deleted.
TEST_F(FinishingTest, OnlyTheFileThatWasWrittenAndVerifiedIsMovedIntoPlace) {
  const auto bytes = patternBytes(70000);
  const std::string destination = path("report.bin");
  const auto completing = receiveAndStartCompleting(kIdA, bytes, destination);
  runUntilVerified(std::int64_t(bytes.size()));
  const auto partial = partialFiles();
  ASSERT_EQ(partial.size(), 1u);
  writeFile(path("foreign"), bytes);
  std::filesystem::rename(path("foreign"), partial[0]);

  runAllJobs();
  ASSERT_TRUE(completing.done());
  EXPECT_EQ(link.fileTexts().back(), "a.bin could not be saved.");
  EXPECT_FALSE(std::filesystem::exists(destination));
  EXPECT_TRUE(std::filesystem::exists(partial[0])) << "not ours to delete";
  std::filesystem::remove(partial[0]);
}

// A step that never ends must not hold the handling queue: past its limit
// the file could not be saved, and the connection goes on.
TEST_F(FinishingTest, AStepPastItsTimeLimitGivesTheFileUp) {
  struct Case {
    const char* step;
    int jobsFirst;  // jobs that run before the one held back
    engine::Micros limit;
  } cases[] = {
      {"flush", 0, IncomingTransfers::kFlushTimeLimit},
      {"verification", 1, IncomingTransfers::kVerifyTimeLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const auto bytes = patternBytes(70000);
    const std::string destination = path(std::string(c.step) + ".bin");
    const auto completing = receiveAndStartCompleting(kIdA, bytes, destination);
    for (int i = 0; i < c.jobsFirst; ++i) {
      ASSERT_TRUE(worker->runNext());
      scheduler.runUntilIdle();
    }
    scheduler.advance(c.limit - engine::Micros(1));
    EXPECT_FALSE(completing.done());
    scheduler.advance(engine::Micros(1));
    ASSERT_TRUE(completing.done());
    EXPECT_EQ(completing.errorText(), "") << "the connection stays";
    EXPECT_EQ(link.fileTexts().back(), "a.bin could not be saved.");

    runAllJobs();  // the step that hung ends at last
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(partialFiles().empty());
  }
}

TEST_F(FinishingTest, NamesAsLongAsTheProtocolAllowsCanBeSaved) {
  for (const std::size_t length : {239u, 240u}) {
    const std::string name(length, 'n');
    const auto bytes = patternBytes(100);
    transfers->handleOffer(offerPayload(kIdA, name, 100, sha256Hex(bytes)));
    ASSERT_EQ(outcome(transfers->acceptFile(kIdA, path(name))), "") << length;
    deliver(kIdA, bytes);
    const TaskProbe<void> completing(transfers->handleComplete(
        protocol::Json({{"id", kIdA}, {"size", bytes.size()}, {"sha256", sha256Hex(bytes)}})));
    runAllJobs();
    EXPECT_TRUE(completing.done());
    EXPECT_EQ(link.fileTexts().back(), name + " was saved.");
    EXPECT_EQ(readFile(path(name)), bytes);
  }
}

}  // namespace
}  // namespace tolmira::testing
