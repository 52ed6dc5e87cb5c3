#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, the service manager stopping the
// login item, Ctrl-C in a terminal) quit the event loop the ordinary way
// instead of killing the process, so everything a session holds is let go as
// when the window closes: held keys and buttons are released, capture stops
// and the relay is closed. The handler only writes a byte to a pipe; the quit
// happens on the event loop.

#include <QSocketNotifier>
#include <csignal>
#include <memory>

namespace tolmira::host {

class TerminationSignals {
 public:
  // Needs the Qt application; one instance at a time.
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {};
};

}  // namespace tolmira::host
