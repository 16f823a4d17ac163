# The web build's tests that need what Emscripten's runtime under Node
# cannot do: capturing the standard streams, FIFOs, hard links, locks
# between processes, signals, file size limits, a password database and
# the memory to hold every media call of four whole replays
# (death tests, which need fork, are left out by gtest itself). ctest lists
# them as not run (Disabled). tests/CMakeLists.txt has this file read after
# the discovered tests of the web build.
foreach(test
    FrameSkipping.AWholeGameGivesTheSameStatsTraceAndChecksums # stdout capture
    DataFileTest.ASaveThatFailsSaysWhyAndIsNotTraced # stderr capture
    DataFileReport.ShowsTheFolderOnOneLineWhateverBytesItHolds # stderr capture
    ProgramFilesTest.AFifoOrADeviceIsNoReplayButAFileOfNoSizeIs # FIFO
    DataFileTest.OnlyRegularFilesAreReadAndNothingElseIsReplaced # FIFO, hard link
    DataFileTest.TheGameSaysInOneLineWhatItCouldNotReadOrSaveOfAFifo # FIFO
    DataFileTest.TheGameSaysInOneLineWhatItCouldNotReadOrSave # FIFO
    ProgramFilesTest.SameFileSeesThroughNamesLinksAndFilesNotYetMade # hard link
    DataFileTest.ALeftoverThatASaveStillHoldsLockedOrALinkIsKept # flock, hard link
    WriteAllBytes.GoesOnAfterASignalInterruptsTheWrite # signals
    SavedFilesTest.AFailedWriteLeavesTheOldFileAsItWas # RLIMIT_FSIZE
    DataHome.IsTheUsersDataFolderAsTheDesktopDefinesIt # password database
    ReplayWindow.LeftAloneIsAPlainReplayCallForCall # four replays' media calls held at once
)
  set_tests_properties(${test} PROPERTIES DISABLED TRUE)
endforeach()
