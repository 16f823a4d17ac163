// The stop signals on Windows (Ctrl+C, Ctrl+Break, the console closing): they
// end the run as the window's closing does, one ignored from the start stays
// ignored, and a second ends the program at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "media/null_media.h"
#include "system/stop_signals.h"

namespace hb {
namespace {

TEST(StopSignals, EndTheRunThroughTheMediaAsTheWindowsCloseDoes) {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) {
    SCOPED_TRACE(signal);
    NullMedia media;
    StopSignals stopSignals;
    media.SetCloseRequest(StopSignals::Flag());
    EXPECT_EQ(media.PumpEvents(), 0);
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(media.PumpEvents(), 1);
  }
  // Put back afterwards.
  const auto after = std::signal(SIGTERM, SIG_DFL);
  EXPECT_EQ(after, SIG_DFL);
}

TEST(StopSignals, LeaveASignalIgnoredThatWasIgnoredAtTheStart) {
  const auto old = std::signal(SIGBREAK, SIG_IGN);
  {
    StopSignals stopSignals;
    ASSERT_EQ(std::raise(SIGBREAK), 0);
    EXPECT_EQ(*StopSignals::Flag(), 0);
  }
  const auto after = std::signal(SIGBREAK, old);
  EXPECT_EQ(after, SIG_IGN);
}

TEST(StopSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  // The runtime's own end for a signal: exit status 3.
  EXPECT_EXIT(
      {
        StopSignals stopSignals;
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace hb
