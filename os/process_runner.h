#pragma once
// Runs a helper program to completion, the way the system's service manager
// tools are run: exact arguments, no shell, output thrown away.

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolmira::os {

// The program could not be started, or did not finish in time; the message is
// one sentence naming the program.
class ProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts `program` (a path, not searched for) with exactly `arguments`, its
  // standard input, output and error on the null device, and waits for it.
  // Returns its exit status, or 128 + the signal's number when a signal ended
  // it. Throws ProcessError when it cannot be started, or when it is still
  // running after the time limit (it is then killed, with what it started).
  virtual int run(const std::filesystem::path& program, const std::vector<std::string>& arguments) = 0;
};

std::unique_ptr<ProcessRunner> makePosixProcessRunner(std::chrono::milliseconds timeLimit);

}  // namespace tolmira::os
