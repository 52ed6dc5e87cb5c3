#include "os/process_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include "os/files/atomic_file.h"
#include "tests/host/unattended/temporary_folder.h"

namespace tolmira::os {
namespace {

class ProcessRunnerTest : public ::testing::Test {
 protected:
  std::filesystem::path script(const std::string& name, const std::string& body) {
    const auto path = folder.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }
  testing::TemporaryFolder folder;
  std::unique_ptr<ProcessRunner> runner = makePosixProcessRunner(std::chrono::seconds(20));
};

TEST_F(ProcessRunnerTest, PassesTheArgumentsExactlyAndReturnsTheExitStatus) {
  const auto log = folder.path() / "arguments";
  const auto program = script(
      "record", "for a; do printf '[%s]' \"$a\"; done > '" + log.string() + "'\nprintf out; printf err >&2\nexit 7\n");
  EXPECT_EQ(runner->run(program, {"bootstrap", "gui/501", "/a b/$HOME;`x`", ""}), 7);
  EXPECT_EQ(readWholeFile(log), "[bootstrap][gui/501][/a b/$HOME;`x`][]");
}

TEST_F(ProcessRunnerTest, ASignalEndingTheProgramIsAFailure) {
  EXPECT_EQ(runner->run(script("crash", "kill -TERM $$\n"), {}), 128 + 15);
}

TEST_F(ProcessRunnerTest, AProgramThatCannotStartIsReported) {
  try {
    runner->run(folder.path() / "missing", {});
    ADD_FAILURE();
  } catch (const ProcessError& error) {
    EXPECT_EQ(error.what(), "The program \"" + (folder.path() / "missing").string() +
                                "\" could not be started: No such file or directory.");
  }
  std::ofstream(folder.path() / "plain") << "not a program";
  EXPECT_THROW(runner->run(folder.path() / "plain", {}), ProcessError);
}

TEST_F(ProcessRunnerTest, AProgramStillRunningAtTheLimitIsStoppedWithWhatItStarted) {
  const auto marker = folder.path() / "child-still-running";
  // The program starts a child of its own, then never finishes.
  const auto program = script("hang", "( sleep 30; touch '" + marker.string() + "' ) &\necho $! > '" +
                                          (folder.path() / "child").string() + "'\nexec sleep 30\n");
  const auto quick = makePosixProcessRunner(std::chrono::milliseconds(300));
  try {
    quick->run(program, {});
    ADD_FAILURE();
  } catch (const ProcessError& error) {
    EXPECT_EQ(error.what(),
              "The program \"" + program.string() + "\" did not finish within 0.3 seconds and was stopped.");
  }
  const auto child = std::stoi(readWholeFile(folder.path() / "child").value_or("0"));
  ASSERT_GT(child, 0);
  // The child was killed with the program's group: it ends soon after (the
  // signal is delivered asynchronously), long before its own 30 seconds.
  const int watch = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (watch >= 0) {
    pollfd entry{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 10'000), 1) << "the program's child is still running";
    ::close(watch);
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace tolmira::os
