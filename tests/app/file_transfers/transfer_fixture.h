#pragma once
// A FileTransfers on a recording link and a virtual clock, with a temporary
// directory that must hold no download leftovers when a test ends.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/services/file_transfers/file_transfers.h"
#include "engine/testing/run_task.h"
#include "recording_relay_link.h"
#include "test_files.h"

namespace tolmira::testing {

// The payload of a message that names only a file id.
inline protocol::Json idPayload(const std::string& id) { return protocol::Json({{"id", id}}); }

class TransferFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    transfers.reset();
    scheduler.runAllTimers();
    EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << "a transfer is still waiting";
    EXPECT_TRUE(leftoverDownloads(dir.path().toStdString()).empty());
  }

  std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

  // Runs a task to its end; "" when it succeeded, else the error's text form.
  std::string outcome(engine::Task<void> task) {
    engine::testing::TaskProbe<void> probe(std::move(task));
    scheduler.runUntilIdle();
    if (!probe.done()) return "<still running>";
    return probe.errorText();
  }

  engine::testing::VirtualScheduler scheduler;
  RecordingRelayLink link{scheduler};
  std::unique_ptr<FileTransfers> transfers = std::make_unique<FileTransfers>(link);
  QTemporaryDir dir;
};

}  // namespace tolmira::testing
