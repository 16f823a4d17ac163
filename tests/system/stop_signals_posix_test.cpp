// The stop signals on POSIX systems: SIGINT, SIGTERM and SIGHUP end the run
// as the window's closing does, one ignored from the start stays ignored, and
// a second of the same kind ends the program at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "media/null_media.h"
#include "system/stop_signals.h"

namespace hb {
namespace {

TEST(StopSignals, EndTheRunThroughTheMediaAsTheWindowsCloseDoes) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    NullMedia media;
    StopSignals stopSignals;
    media.SetCloseRequest(StopSignals::Flag());
    EXPECT_EQ(media.PumpEvents(), 0);
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(media.PumpEvents(), 1);
  }
  // Put back afterwards.
  struct sigaction after;
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(StopSignals, LeaveASignalIgnoredThatWasIgnoredAtTheStart) {
  struct sigaction ignore = {}, old;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  {
    StopSignals stopSignals;
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(*StopSignals::Flag(), 0);
  }
  struct sigaction after;
  sigaction(SIGHUP, &old, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST(StopSignals, ASignalOfAnotherKindDuringTheEndIsTakenLikeTheFirst) {
  StopSignals stopSignals;
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGTERM), 0);  // not the same kind: the end goes on
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_NE(*StopSignals::Flag(), 0);
}

#if GTEST_HAS_DEATH_TEST  // not where a test cannot fork (the web build's)
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        StopSignals stopSignals;
        raise(SIGTERM);
        raise(SIGTERM);
        std::exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGTERM), "");
}
#endif

}  // namespace
}  // namespace hb
