#include "app/services/sha256.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "event_loop_turns.h"
#include "test_files.h"

using tolmira::Sha256Hasher;
using tolmira::sha256HexOfFile;
using tolmira::sha256HexOfFileInSlices;
using tolmira::testing::patternBytes;
using tolmira::testing::writeFile;

TEST(Sha256Test, MatchesKnownDigests) {
  QTemporaryDir dir;
  const std::string empty = dir.filePath("empty").toStdString();
  const std::string abc = dir.filePath("abc").toStdString();
  writeFile(empty, {});
  writeFile(abc, {'a', 'b', 'c'});
  EXPECT_EQ(sha256HexOfFile(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256HexOfFile(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Test, FileDigestEqualsDigestOfThePiecesAcrossReadBoundaries) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("big").toStdString();
  const auto bytes = patternBytes((5u << 20) / 2 + 7);  // spans several reads, ends mid-buffer
  writeFile(path, bytes);

  Sha256Hasher hasher;
  const std::span<const std::uint8_t> all(bytes);
  hasher.update(all.first(3));
  hasher.update(all.subspan(3, 1 << 20));
  hasher.update(all.subspan(3 + (1 << 20)));
  EXPECT_EQ(sha256HexOfFile(path), hasher.finishHex());
}

// Hashing a large file on the event loop: the loop turns after every slice.
TEST(Sha256Test, HashingInSlicesGivesTheSameDigestAndLetsTheLoopTurnBetweenSlices) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("big").toStdString();
  writeFile(path, patternBytes((7u << 20) / 2));  // three and a half slices of 1 MiB
  engine::testing::VirtualScheduler scheduler;

  engine::testing::TaskProbe<std::string> hashing(sha256HexOfFileInSlices(scheduler, path, 1u << 20));
  EXPECT_GE(tolmira::testing::turnsWhileRunning(scheduler, hashing), 2);
  EXPECT_EQ(hashing.get(), sha256HexOfFile(path));
}

TEST(Sha256Test, UnreadableFileIsAFileSystemError) {
  QTemporaryDir dir;
  EXPECT_THROW(sha256HexOfFile(dir.filePath("missing").toStdString()), std::filesystem::filesystem_error);
  EXPECT_THROW(sha256HexOfFile(dir.path().toStdString()), std::filesystem::filesystem_error);  // a directory
}
