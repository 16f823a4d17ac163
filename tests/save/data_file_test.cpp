// What a data file may be and how a save treats what it finds: only regular
// files are read or replaced, links are followed, the old file's mode is
// kept, leftovers of interrupted saves go, and every failure is one line.
#include "save/data_file.h"
#include "system/posix_io.h"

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
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/services.h"
#include "media/null_media.h"
#include "save/record_file.h"
#include "save/settings_file.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> LittleEndian(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  }
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class DataFileTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir / fs::u8path(name); }
  void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Entries() { return Entries(dir); }
  static HighScoreTable Table(std::int32_t first) {
    HighScoreTable table;
    for (int i = 0; i < kHighScoreCount; ++i) table.highScores[i] = first - i;
    return table;
  }

  testing::ScratchDir scratch;
  fs::path dir{scratch.Path()};
  const std::vector<std::uint8_t> newTable =
      LittleEndian({500, 499, 498, 497, 496, 495, 494, 493, 492, 491});
  const std::vector<std::uint8_t> oldTable = LittleEndian({7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
};

TEST_F(DataFileTest, OnlyRegularFilesAreReadAndNothingElseIsReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* cause;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "it is a FIFO, not a regular file"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       "it is a directory, not a regular file"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a device, not a regular file"},
      {"a socket",
       [](const fs::path& p) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, p.c_str());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
       },
       "it is a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path record = Path("破壊録");
    c.make(record);
    const fs::file_type type = fs::symlink_status(record).type();

    HighScoreTable table = Table(40);
    const DataFileResult read = ReadRecordFile(table, dir.string());
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.missing);
    EXPECT_STREQ(read.cause, c.cause);
    EXPECT_EQ(table.highScores[0], 40);  // the values in hand are kept

    const DataFileResult written = WriteRecordFile(Table(90), dir.string());
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(std::string(written.cause).rfind(c.cause, 0), 0u) << written.cause;
    EXPECT_NE(std::string(written.cause).find("left as it is"), std::string::npos);
    EXPECT_EQ(fs::symlink_status(record).type(), type);
    EXPECT_EQ(Entries(), std::vector<std::string>{"破壊録"});
    fs::remove(record);
  }
}

TEST_F(DataFileTest, TheGameSaysInOneLineWhatItCouldNotReadOrSave) {
  ASSERT_EQ(mkfifo(Path("破壊録").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("system").c_str(), 0644), 0);
  NullMedia media;
  Services io(media);
  io.saveDir = dir.string();
  HighScoreTable table;
  Settings settings;
  ::testing::internal::CaptureStderr();
  ReadRecordFile(io, table);
  ReadSettingsFile(io, settings);
  WriteRecordFile(io, table);
  WriteSettingsFile(io, settings);
  const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
  const std::string record = dir.string() + "/破壊録: ";
  const std::string system = dir.string() + "/system: ";
  const std::vector<std::string> expected = {
      "hatakebuster: " + record +
          "not read, the high scores start empty: it is a FIFO, not a "
          "regular file",
      "hatakebuster: " + system +
          "not read, the settings keep their defaults: it is a FIFO, "
          "not a regular file",
      "hatakebuster: " + record +
          "the high scores were not saved: it is a FIFO, not a regular "
          "file, and is left as it is",
      "hatakebuster: " + system +
          "the settings were not saved: it is a FIFO, not a regular "
          "file, and is left as it is",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(DataFileTest, AMissingFileIsAFirstRunAndSaysNothing) {
  NullMedia media;
  Services io(media);
  io.saveDir = dir.string();
  HighScoreTable table;
  const DataFileResult result = ReadRecordFile(table, dir.string());
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.missing);
  ::testing::internal::CaptureStderr();
  ReadRecordFile(io, table);
  Settings settings;
  ReadSettingsFile(io, settings);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DataFileTest, ASaveThatFailsSaysWhyAndIsNotTraced) {
  NullMedia media;
  Services io(media);
  io.saveDir = (dir / "no-such-folder").string();
  ::testing::internal::CaptureStderr();
  WriteRecordFile(io, HighScoreTable{});
  const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "hatakebuster: " + io.saveDir +
                          "/破壊録: the high scores were not saved: no temporary file can be "
                          "made beside it: No such file or directory");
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
    const fs::path link = home / fs::u8path("破壊録");
    const fs::path pointsTo = c.link == nullptr ? target : fs::path(c.link);
    fs::create_symlink(pointsTo, link);
    if (c.chained != nullptr) fs::create_symlink(dir / c.chained, home / c.link);

    ASSERT_TRUE(WriteRecordFile(Table(500), home.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), pointsTo);
    EXPECT_EQ(ReadBytes(target), newTable);
    // Nothing left beside the link or beside the target.
    std::vector<std::string> besideLink = {"破壊録"};
    if (c.chained != nullptr) besideLink.insert(besideLink.begin(), c.link);
    EXPECT_EQ(Entries(home), besideLink);
    EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{target.filename().string()});
    fs::remove_all(home);
    fs::remove_all(elsewhere);
  }
}

TEST_F(DataFileTest, ASaveKeepsTheOldFilesMode) {
  for (const fs::perms mode : {fs::perms(0444), fs::perms(0600), fs::perms(0640)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const fs::path record = Path("破壊録");
    WriteBytes(record, oldTable);
    fs::permissions(record, mode);
    ASSERT_TRUE(WriteRecordFile(Table(500), dir.string()));
    EXPECT_EQ(fs::status(record).permissions(), mode);
    EXPECT_EQ(ReadBytes(record), newTable);
    fs::remove(record);
  }
  // A new file is an ordinary one, as the user's umask makes them.
  for (const mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const mode_t before = umask(mask);
    ASSERT_TRUE(WriteSettingsFile(Settings{}, dir.string()));
    umask(before);
    EXPECT_EQ(fs::status(Path("system")).permissions(), fs::perms(0644 & ~mask));
    fs::remove(Path("system"));
  }
}

TEST_F(DataFileTest, AFileThatCannotBeReadIsNotReplaced) {
  const fs::path record = Path("破壊録");
  auto unreadableIsKept = [&] {
    WriteBytes(record, oldTable);
    fs::permissions(record, fs::perms(0200));
    HighScoreTable table;
    const DataFileResult read = ReadRecordFile(table, dir.string());
    const DataFileResult written = WriteRecordFile(Table(500), dir.string());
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
  ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
  EXPECT_EXIT(
      {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(2);
        std::_Exit(unreadableIsKept() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DataFileTest, ASuccessfulSaveRemovesWhatInterruptedSavesLeft) {
  struct Entry {
    const char* name;
    std::size_t bytes;
    bool removed;
  };
  const Entry entries[] = {
      {".破壊録.aB3dE9", 40, true},  // a save cut short after writing
      {".破壊録.qwerty", 0, true},   // ... or before
      {"破壊録.Q1w2E3", 12, true},   // as earlier versions named them
      {"破壊録.backup", 40, false},  // a word: the player's own copy
      {"破壊録.Q1w2E3.txt", 0, false}, {"破壊録.Q1w2E", 0, false}, {".破壊録.aB3dE9x", 0, false},
      {".system.aB3dE9", 12, false},  // another file's: its own save removes it
      {"破壊録.ZZZZZ9", 41, false},   // larger than any table
  };
  for (const Entry& e : entries) WriteBytes(Path(e.name), std::vector<std::uint8_t>(e.bytes, 1));
  fs::create_directory(Path(".破壊録.Dir123"));
  fs::create_symlink("破壊録.backup", Path(".破壊録.Lnk123"));
  // Another game in the same folder is in the middle of its save.
  WriteBytes(Path(".破壊録.Busy12"), {});
  const int busy = open(Path(".破壊録.Busy12").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);

  ASSERT_TRUE(WriteRecordFile(Table(500), dir.string()));
  std::vector<std::string> kept = {".破壊録.Busy12", ".破壊録.Dir123", ".破壊録.Lnk123", "破壊録"};
  for (const Entry& e : entries) {
    if (!e.removed) kept.push_back(e.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Entries(), kept);
  EXPECT_EQ(ReadBytes(Path("破壊録")), newTable);

  // Once that save is over, the next one clears its leftover too.
  close(busy);
  ASSERT_TRUE(WriteRecordFile(Table(500), dir.string()));
  kept.erase(std::find(kept.begin(), kept.end(), ".破壊録.Busy12"));
  EXPECT_EQ(Entries(), kept);
}

TEST(LeftoverNames, AreTheTemporaryNamesOfSavesOfThatFile) {
  struct Case {
    const char* entry;
    bool leftover;
  };
  const Case cases[] = {
      {".system.abc123", true},  {".system.ABCDEF", true},   {".system.abcdef", true},
      {"system.abc123", true},   {"system.A1B2C3", true},    {"system.ZZZZZZ", true},
      {"system.backup", false},  {"system.before", false},   {"system", false},
      {".system", false},        {"system.", false},         {"system.abc12", false},
      {"system.abc1234", false}, {".system.abc-12", false},  {"xsystem.abc123", false},
      {"system2.abc123", false}, {"..system.abc123", false}, {".system.abc12é", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLeftoverName(c.entry, "system"), c.leftover) << c.entry;
}

std::atomic<bool> alarmRang{false};
void OnAlarm(int) { alarmRang = true; }

TEST(WriteAllBytes, GoesOnAfterASignalInterruptsTheWrite) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Fill the pipe, so that the next write waits for a reader.
  const int flags = fcntl(pipeFds[1], F_GETFL);
  fcntl(pipeFds[1], F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  char block[4096] = {};
  for (ssize_t n; (n = write(pipeFds[1], block, sizeof block)) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  fcntl(pipeFds[1], F_SETFL, flags);

  // A signal whose handler does not restart system calls: the waiting write
  // returns EINTR. Only this thread takes it.
  struct sigaction action = {};
  action.sa_handler = &OnAlarm;
  sigemptyset(&action.sa_mask);
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
  std::string received;
  std::thread reader([&] {
    while (!alarmRang) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarmRang = false;
  itimerval once = {};
  once.it_value.tv_usec = 20000;
  setitimer(ITIMER_REAL, &once, nullptr);

  const std::string payload(1000, 'x');
  int error = -1;
  const char* cause = WriteAllBytes(pipeFds[1], payload.data(), payload.size(), error);
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  sigaction(SIGALRM, &previous, nullptr);

  EXPECT_EQ(cause, nullptr) << cause << ": " << std::strerror(error);
  EXPECT_TRUE(alarmRang);
  ASSERT_EQ(received.size(), filled + payload.size());
  EXPECT_EQ(received.substr(filled), payload);
}

}  // namespace
}  // namespace hb
