#pragma once
// A helper program for a test: started with extra environment variables, fed
// lines on its standard input, read line by line from its standard output,
// killed when the object goes.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tolmira::testing {

class LineProcess {
 public:
  // Throws std::runtime_error when the program cannot start.
  LineProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment);
  ~LineProcess();
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  // Reads lines until one satisfies `done`; false at the deadline or when the
  // program ended. `last` gets the last line read.
  bool waitForLine(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit,
                   std::string* last = nullptr);
  void writeLine(const std::string& line);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace tolmira::testing
