// Data files on POSIX systems: FIFOs, devices and sockets in a data file's
// place, symbolic links followed, the old file's mode kept (or made the
// user's alone), a file the user
// cannot read, and a leftover that another game's save holds locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data_file_fixture.h"
#include "save/data_file.h"
#include "save/record_file.h"
#include "save/settings_file.h"
#include "system/posix_io.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::DataFileTest;
using testing::Utf8String;

// Each case puts one kind of non-regular file under the record's name, hands it to the fixture's
// check with the cause to expect, and removes it. The check also demands that the record's name is
// the only entry in the folder, so a case must leave nothing else behind.
TEST_F(DataFileTest, OnlyRegularFilesAreReadAndNothingElseIsReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* cause;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "it is a FIFO, not a regular file"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a device, not a regular file"},
      {"a socket",
       [](const fs::path& p) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         // The path and its closing NUL must fit in the fixed array of sun_path, hence strictly
         // less. A failed ASSERT here returns from the lambda only, not from the test.
         ASSERT_LT(p.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, p.c_str());
         // It is bind that makes the socket's entry in the folder. Closing the descriptor does not
         // remove that entry, so it is still there for the check.
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
       },
       "it is a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(Path("破壊録"));
    ExpectRecordNeitherReadNorReplaced(c.cause);
    // Removing a symbolic link takes away the link itself, so the device case does not touch
    // /dev/zero.
    fs::remove(Path("破壊録"));
  }
}

// Nothing holds the other end of either FIFO, so a plain blocking open for reading would hang this
// test instead of failing it. The whole list is compared: one line for each of the two reads and
// then the two saves, in that order.
TEST_F(DataFileTest, TheGameSaysInOneLineWhatItCouldNotReadOrSaveOfAFifo) {
  ASSERT_EQ(mkfifo(Path("破壊録").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("system").c_str(), 0644), 0);
  EXPECT_EQ(ReportsOfReadingAndSavingBoth(),
            ReportsOfNeitherReadNorSaved("it is a FIFO, not a regular file"));
}

TEST_F(DataFileTest, ASaveFollowsSymbolicLinksAndReplacesTheirTarget) {
  struct Case {
    const char* what;
    const char* link;     // what 破壊録 points to
    const char* chained;  // a second link on the way, or nullptr
    const char* target;   // the file that must end up holding the table
    bool targetExists;
  };
  const Case cases[] = {
      {"absolute", nullptr, nullptr, "elsewhere/scores", true},
      {"relative", "../elsewhere/scores", nullptr, "elsewhere/scores", true},
      {"through a second link", "hop", "elsewhere/scores", "elsewhere/scores", true},
      {"to nothing yet", "../elsewhere/new-scores", nullptr, "elsewhere/new-scores", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path home = dir / "home";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(home);
    fs::create_directories(elsewhere);
    const fs::path target = dir / c.target;
    if (c.targetExists) WriteBytes(target, oldTable);
    const fs::path link = home / fs::path(u8"破壊録");
    // The absolute path depends on the scratch folder and is known only at run time, so the table
    // marks that case with nullptr. A relative one counts from the link's own folder:
    // "../elsewhere/scores" seen from home is elsewhere/scores in the scratch folder.
    const fs::path pointsTo = c.link == nullptr ? target : fs::path(c.link);
    fs::create_symlink(pointsTo, link);
    // In the chained case 破壊録 points to "hop" beside it, and home/hop points to elsewhere/scores
    // by its absolute path.
    if (c.chained != nullptr) fs::create_symlink(dir / c.chained, home / c.link);

    ASSERT_TRUE(WriteRecordFile(Table(500), home.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), pointsTo);
    EXPECT_EQ(ReadBytes(target), newTable);
    // Nothing left beside the link or beside the target.
    std::vector<std::string> besideLink = {"破壊録"};
    // Entries sorts by bytes, and the ASCII name "hop" comes before the UTF-8 bytes of 破壊録.
    if (c.chained != nullptr) besideLink.insert(besideLink.begin(), c.link);
    EXPECT_EQ(Entries(home), besideLink);
    EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{target.filename().string()});
    // Both folders go, so that the next case can make its link afresh and the last one finds no
    // target from the cases before it.
    fs::remove_all(home);
    fs::remove_all(elsewhere);
  }
}

TEST_F(DataFileTest, ASaveKeepsTheOldFilesMode) {
  // 0444 has no write bit: an ordinary user's save could not open such a file for writing, yet it
  // must succeed and leave the mode at 0444.
  for (const fs::perms mode : {fs::perms(0444), fs::perms(0600), fs::perms(0640)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const fs::path record = Path("破壊録");
    WriteBytes(record, oldTable);
    fs::permissions(record, mode);
    ASSERT_TRUE(WriteRecordFile(Table(500), Dir()));
    EXPECT_EQ(fs::status(record).permissions(), mode);
    EXPECT_EQ(ReadBytes(record), newTable);
    fs::remove(record);
  }
  // A new file is an ordinary one, as the user's umask makes them.
  for (const mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is put back right after the save. With 022 the
    // new file gets 0644 & ~022 = 0644, with 077 it gets 0600.
    const mode_t before = umask(mask);
    ASSERT_TRUE(WriteSettingsFile(Settings{}, Dir()));
    umask(before);
    EXPECT_EQ(fs::status(Path("system")).permissions(), fs::perms(0644 & ~mask));
    // Without this the second mask would meet an old file, whose mode a save keeps.
    fs::remove(Path("system"));
  }
}

TEST_F(DataFileTest, AFileForTheUserAloneHasMode0600WhateverItWasBefore) {
  const std::vector<std::uint8_t> secret = {'k', 'e', 'y', '\n'};
  const fs::path token = Path("online-token");
  // Nothing there (with a umask that lets everyone read), or an old file
  // that others may read or even write.
  for (const int old : {-1, 0644, 0666, 0400}) {
    SCOPED_TRACE(old);
    // -1 means that no old file is made.
    if (old >= 0) {
      WriteBytes(token, oldTable);
      fs::permissions(token, fs::perms(old));
    }
    // A umask of 0 takes no bits away, so the 0600 checked below must come from the save itself.
    const mode_t before = umask(0);
    const ReplaceResult result = ReplaceWholeFile(Utf8String(token).c_str(), secret.data(),
                                                  secret.size(), FileAccess::OwnerOnly);
    umask(before);
    ASSERT_EQ(result.cause, nullptr) << result.cause;
    EXPECT_EQ(fs::status(token).permissions(), fs::perms(0600));
    EXPECT_EQ(ReadBytes(token), secret);
    EXPECT_EQ(Entries(), std::vector<std::string>{"online-token"});
    fs::remove(token);
  }
}

TEST_F(DataFileTest, AFileThatCannotBeReadIsNotReplaced) {
  const fs::path record = Path("破壊録");
  // The outcome is one bool rather than several EXPECTs because in the superuser's case it has to
  // leave a child process as an exit code.
  auto unreadableIsKept = [&] {
    WriteBytes(record, oldTable);
    fs::permissions(record, fs::perms(0200));
    HighScoreTable table;
    const DataFileResult read = ReadRecordFile(table, Dir());
    const DataFileResult written = WriteRecordFile(Table(500), Dir());
    // Reading is allowed again before the return statement compares the file's bytes.
    fs::permissions(record, fs::perms(0600));
    return !read.ok && read.error == EACCES && !written.ok &&
           std::string(written.cause) == "it cannot be read, so it is not replaced" &&
           ReadBytes(record) == oldTable;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(unreadableIsKept());
    return;
  }
  // The superuser reads every file: the check runs as "nobody".
  constexpr uid_t kNobody = 65534;
  // "nobody" must own the folder to be able to make the record in it.
  ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
#if GTEST_HAS_DEATH_TEST
  EXPECT_EXIT(
      {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(2);
        std::_Exit(unreadableIsKept() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "no child process to drop the superuser's rights in";
#endif
}

TEST_F(DataFileTest, ALeftoverThatASaveStillHoldsLockedOrALinkIsKept) {
  // The link's target does not exist, and its name fits the pattern of a leftover, so only its
  // being a link can keep it.
  fs::create_symlink("破壊録.backup", Path(".破壊録.hb-tmp-Lnk123"));
  // Another game in the same folder is in the middle of its save.
  WriteBytes(Path(".破壊録.hb-tmp-Busy12"), {});
  // A flock lock belongs to this one opening of the file, so it also stands against another open
  // in the same process. That lets the test play the other game itself.
  const int busy = open(Path(".破壊録.hb-tmp-Busy12").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  WriteBytes(Path(".破壊録.hb-tmp-Done12"), {});

  RemoveLeftovers(Dir().c_str(), "破壊録");
  std::vector<std::string> kept = {".破壊録.hb-tmp-Busy12", ".破壊録.hb-tmp-Lnk123"};
  EXPECT_EQ(Entries(), kept);

  // Once that save is over, the next start-up clears its leftover too.
  close(busy);
  RemoveLeftovers(Dir().c_str(), "破壊録");
  EXPECT_EQ(Entries(), std::vector<std::string>{".破壊録.hb-tmp-Lnk123"});
}

TEST_F(DataFileTest, ASaveThatCannotLockStillReplacesTheFileAndLeavesNothingBeside) {
  // As on a network file system without locks.
  FailLocksForTesting(ENOLCK);
  NullMedia media;
  Services io(media);
  io.saveDir = Dir();
  ::testing::internal::CaptureStderr();
  HighScoreTable table;
  SaveHighScore(io, table, 700);
  // The first save makes the file and the next two replace it. The last has i = 2, hence the {2,
  // 50, 1} expected below.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteSettingsFile(Settings{i, 50, 1}, Dir()));
  // Locks work again from here, so that the failure does not reach later tests in this process.
  FailLocksForTesting(0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"system", "破壊録"}));
  EXPECT_EQ(ReadBytes(Path("system")), testing::LittleEndian({2, 50, 1}));
  EXPECT_EQ(ReadBytes(Path("破壊録")), testing::LittleEndian({700, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace hb
