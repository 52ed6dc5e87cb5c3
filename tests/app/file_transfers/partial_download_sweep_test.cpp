// Leftover partial downloads of a run that crashed or was killed: where they
// were made is recorded, and a later start deletes them, and nothing else.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/services/file_transfers/partial_download.h"
#include "app/services/file_transfers/partial_download_record.h"
#include "incoming_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tolmira::testing {
namespace {

std::vector<std::string> recordedFolders(const std::string& record) {
  std::vector<std::string> lines;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PartialDownloadSweepTest, DeletesOnlyUnheldFilesOfOurOwnFormInRecordedFolders) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string record = base + "/config/tolmira-support/partial-downloads";
  const std::string recorded = base + "/downloads";
  const std::string unrecorded = base + "/elsewhere";
  std::filesystem::create_directories(recorded);
  std::filesystem::create_directories(unrecorded);
  const std::string leftover = recorded + "/.AAAAAAAAAAAAAAAA.tolmira-download";
  const std::vector<std::string> notOurs = {
      recorded + "/notes.txt.tolmira-download",          // someone else's, or the customer's
      recorded + "/.AAAA.tolmira-download",              // not our length
      recorded + "/.AAAAAAAAAAAAAA+A.tolmira-download",  // not our alphabet
      recorded + "/.AAAAAAAAAAAAAAAA.tolmira-download.txt",
      unrecorded + "/.BBBBBBBBBBBBBBBB.tolmira-download",  // a folder we never used
  };
  for (const std::string& path : notOurs) writeFile(path, patternBytes(10));
  writeFile(leftover, patternBytes(10));
  auto held = std::make_unique<PartialDownload>(recorded + "/report.pdf", std::weak_ptr<FileWorker>());

  rememberPartialDownloadFolder(record, recorded);
  rememberPartialDownloadFolder(record, recorded + "/");
  EXPECT_THAT(recordedFolders(record), ElementsAre(recorded));
  sweepPartialDownloads(record);

  EXPECT_FALSE(std::filesystem::exists(leftover));
  for (const std::string& path : notOurs) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(held->tempPath())) << "a download under way";
  EXPECT_THAT(recordedFolders(record), ElementsAre(recorded)) << "kept: something is left there";

  held.reset();
  sweepPartialDownloads(record);
  EXPECT_FALSE(std::filesystem::exists(record)) << "nothing left to sweep";
}

using PartialDownloadRecordTest = IncomingTransferFixture;

TEST_F(PartialDownloadRecordTest, AcceptingNotesTheFolderOfThePartialDownload) {
  const std::string record = path("state/partial-downloads");
  transfers = std::make_unique<FileTransfers>(link, nullptr, record);
  std::filesystem::create_directories(path("downloads"));
  offerAndAccept(kIdA, patternBytes(10), path("downloads/a.bin"));
  EXPECT_THAT(recordedFolders(record), ElementsAre(path("downloads")));
}

}  // namespace
}  // namespace tolmira::testing
