#include "host/shell/termination_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>

namespace tolmira::host {
namespace {

void recordingHandler(int) {}

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

// The signal ends the event loop with the ordinary status, so the program's
// teardown (releasing held input, stopping capture) runs as on a window close.
TEST_P(TerminationSignalsTest, QuitsTheEventLoopTheOrdinaryWay) {
  const TerminationSignals quitOnSignal;
  QTimer::singleShot(0, [] { std::raise(GetParam()); });
  // Only if the signal were lost: the test ends instead of hanging.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  deadline.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_P(TerminationSignalsTest, PutsTheEarlierHandlerBack) {
  struct sigaction mine = {};
  mine.sa_handler = recordingHandler;
  struct sigaction before = {};
  sigaction(GetParam(), &mine, &before);
  { const TerminationSignals quitOnSignal; }
  struct sigaction after = {};
  sigaction(GetParam(), nullptr, &after);
  EXPECT_EQ(after.sa_handler, &recordingHandler);
  sigaction(GetParam(), &before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EachSignal, TerminationSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
}  // namespace tolmira::host
