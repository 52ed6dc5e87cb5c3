// Byte counts for the progress bars, and the customer stopping a file being
// sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "incoming_fixture.h"

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace tolmira::testing {
namespace {

std::vector<std::string> describe(const std::vector<FileProgress>& reports) {
  static const char* stages[] = {"sending", "receiving", "verifying"};
  std::vector<std::string> lines;
  for (const FileProgress& p : reports)
    lines.push_back(std::string(stages[static_cast<int>(p.stage)]) + " " + std::to_string(p.done) + "/" +
                    std::to_string(p.total) + (p.finished ? " finished" : ""));
  return lines;
}

class TransferProgressTest : public IncomingTransferFixture {
 protected:
  std::string offerOutgoing(std::size_t size) {
    const auto bytes = patternBytes(size);
    const std::string file = path("out.bin");
    writeFile(file, bytes);
    EXPECT_EQ(outcome(transfers->offerFile("out.bin", file, sha256Hex(bytes), std::int64_t(size))), "");
    return link.lastControl().payload.value("id", "");
  }
};

TEST_F(TransferProgressTest, ASentFileReportsEveryMebibyteAndThenItsEnd) {
  const std::string id = offerOutgoing(std::size_t{3} << 20);
  transfers->handleAccept(idPayload(id));
  scheduler.runAllTimers();
  EXPECT_THAT(describe(link.progress),
              ElementsAre("sending 0/3145728", "sending 1048576/3145728", "sending 2097152/3145728",
                          "sending 3145728/3145728", "sending 0/3145728 finished"));
  EXPECT_EQ(link.progress[0].id, id);
  EXPECT_EQ(link.progress[0].name, "out.bin");
}

TEST_F(TransferProgressTest, TheCustomerCanStopAFileBeingSent) {
  const std::string id = offerOutgoing(4 * 65536);
  transfers->cancelFile(id);  // not yet accepted: nothing to stop
  transfers->handleAccept(idPayload(id));
  ASSERT_EQ(link.chunks.size(), 1u);
  transfers->cancelFile(id);
  scheduler.runAllTimers();
  EXPECT_EQ(link.chunks.size(), 1u) << "no chunk after the cancel";
  EXPECT_THAT(link.controlTypes(), ElementsAre("file.offer", "file.cancel"));
  EXPECT_EQ(link.lastControl().payload.dump(), idPayload(id).dump());
  EXPECT_THAT(link.fileTexts(), ElementsAre("Waiting for the technician to accept out.bin.", "Sending out.bin\u2026",
                                            "out.bin was cancelled."));
  EXPECT_TRUE(link.progress.back().finished);

  transfers->cancelFile(id);  // already over
  transfers->handleAccept(idPayload(id));
  scheduler.runAllTimers();
  EXPECT_EQ(link.chunks.size(), 1u);
}

TEST_F(TransferProgressTest, AReceivedFileReportsItsBytesItsVerificationAndItsEnd) {
  const auto bytes = patternBytes(std::size_t{9} << 20);
  offerAndAccept(kIdA, bytes, path("in.bin"));
  deliver(kIdA, bytes);
  EXPECT_EQ(complete(kIdA, bytes), "");
  scheduler.runAllTimers();
  const auto lines = describe(link.progress);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "receiving 0/9437184");
  EXPECT_THAT(lines, ::testing::Contains("receiving 9437184/9437184"));
  EXPECT_THAT(lines, ::testing::Contains("verifying 4194304/9437184")) << "each slice of the digest";
  EXPECT_THAT(lines, ::testing::Contains("verifying 9437184/9437184"));
  EXPECT_EQ(lines.back(), "receiving 0/9437184 finished");
  EXPECT_THAT(link.fileTexts().back(), "report.pdf was saved.");
}

TEST_F(TransferProgressTest, EveryWayAReceivedFileEndsReportsItFinished) {
  const auto bytes = patternBytes(1000);
  offerAndAccept(kIdA, bytes, path("a.bin"));
  offerAndAccept(kIdB, bytes, path("b.bin"));
  EXPECT_EQ(outcome(transfers->handleCancel(idPayload(kIdA))), "");
  EXPECT_TRUE(link.progress.back().finished);
  EXPECT_EQ(link.progress.back().id, kIdA);
  EXPECT_EQ(outcome(transfers->clearIncomingFiles()), "");
  EXPECT_TRUE(link.progress.back().finished);
  EXPECT_EQ(link.progress.back().id, kIdB);
}

}  // namespace
}  // namespace tolmira::testing
