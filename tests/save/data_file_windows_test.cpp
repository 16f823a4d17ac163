// Data files on Windows, where another program may hold a file open without
// sharing it: a save that cannot replace the file keeps the old one and
// says so, a leftover that another game's save holds open is kept, and a
// file for the user alone lets no one else in.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <share.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "game/services.h"
#include "media/null_media.h"
#include "save/data_file.h"
#include "save/record_file.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::DataFileTest;
using testing::Lines;
using testing::Utf8String;

// A file held open by this process as another program would hold it, with
// the sharing `share` (_SH_DENYRW, _SH_DENYWR, ...).
class HeldOpen {
 public:
  HeldOpen(const fs::path& path, int share) {
    if (_wsopen_s(&fd_, path.c_str(), _O_RDONLY | _O_BINARY, share, 0) != 0) fd_ = -1;
  }
  ~HeldOpen() { Close(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  bool IsOpen() const { return fd_ != -1; }
  void Close() {
    if (fd_ != -1) _close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

TEST_F(DataFileTest, AFileHeldOpenByAnotherProgramIsKeptAndTheSaveSaysSo) {
  struct Case {
    const char* what;
    int share;
    const char* cause;  // how the result's cause begins
  };
  const Case cases[] = {
      // Not even readable: the save leaves it before making anything.
      {"nothing shared", _SH_DENYRW, "it cannot be read, so it is not replaced"},
      // Readable, but not to be replaced: the new bytes are written beside
      // it and the renaming over it fails.
      {"reading shared", _SH_DENYWR, "renaming it into place failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path record = Path("破壊録");
    WriteBytes(record, oldTable);
    HeldOpen held(record, c.share);
    ASSERT_TRUE(held.IsOpen());

    const DataFileResult written = WriteRecordFile(Table(500), Dir());
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(std::string(written.cause).rfind(c.cause, 0), 0u) << written.cause;
    EXPECT_NE(written.error, 0);

    // The game says it in one line.
    NullMedia media;
    Services io(media);
    io.saveDir = Dir();
    ::testing::internal::CaptureStderr();
    HighScoreTable table;
    SaveHighScore(io, table, 600);
    const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u);
    const std::string begins =
        "hatakebuster: " + Dir() + "/破壊録: the high scores were not saved: " + c.cause;
    EXPECT_EQ(lines[0].rfind(begins, 0), 0u) << lines[0];

    // The old bytes are all there and nothing is left beside them.
    held.Close();
    EXPECT_EQ(ReadBytes(record), oldTable);
    EXPECT_EQ(Entries(), std::vector<std::string>{"破壊録"});

    // Once it is let go, the next save replaces it.
    ASSERT_TRUE(WriteRecordFile(Table(500), Dir()));
    EXPECT_EQ(ReadBytes(record), newTable);
    fs::remove(record);
  }
}

TEST_F(DataFileTest, ALeftoverThatASaveStillHoldsOpenIsKept) {
  // Another game in the same folder is in the middle of its save, which
  // holds its temporary file open.
  WriteBytes(Path(".破壊録.hb-tmp-Busy12"), {});
  WriteBytes(Path(".破壊録.hb-tmp-Done12"), {});
  HeldOpen busy(Path(".破壊録.hb-tmp-Busy12"), _SH_DENYRW);
  ASSERT_TRUE(busy.IsOpen());

  RemoveLeftovers(Dir().c_str(), "破壊録");
  EXPECT_EQ(Entries(), (std::vector<std::string>{".破壊録.hb-tmp-Busy12"}));

  // Once that save is over, the next start-up clears its leftover too.
  busy.Close();
  RemoveLeftovers(Dir().c_str(), "破壊録");
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(DataFileTest, ASaveKeepsAReadOnlyFileReadOnly) {
  WriteBytes(Path("破壊録"), oldTable);
  fs::permissions(Path("破壊録"), fs::perms::owner_write, fs::perm_options::remove);
  ASSERT_TRUE(WriteRecordFile(Table(500), Dir()));
  EXPECT_EQ(ReadBytes(Path("破壊録")), newTable);
  const fs::perms perms = fs::status(Path("破壊録")).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
  fs::permissions(Path("破壊録"), fs::perms::owner_write, fs::perm_options::add);
}

// The accounts a file's list of who may use it lets in, sorted, each once;
// "(no list)" when it cannot be read. (Windows gives a new file its folder's
// list, which lets in the system and the administrators besides the user;
// Wine makes the list from the file's Unix mode: the owner, and everyone
// when others may read it.)
std::vector<std::string> WhoMayOpen(const fs::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"(no list)"};
  }
  std::vector<std::string> names;
  if (acl == nullptr) names.push_back("(no list: everyone)");
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || allowed->Mask == 0) continue;
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    names.push_back(::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)
                        ? Utf8String(fs::path(name))
                        : "(unknown)");
  }
  ::LocalFree(descriptor);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Wine keeps no list of who may open a file: it makes one up from the Unix
// mode, whatever was set.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(DataFileTest, AFileForTheUserAloneLetsInThisUserOnly) {
  wchar_t user[256];
  DWORD size = 256;
  ASSERT_TRUE(::GetUserNameW(user, &size));
  const std::vector<std::string> justTheUser = {Utf8String(fs::path(user))};
  const std::vector<std::uint8_t> secret = {'k', 'e', 'y', '\n'};
  const fs::path token = Path("online-token");
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old file" : "a new file");
    if (old) WriteBytes(token, oldTable);
    const ReplaceResult result = ReplaceWholeFile(Utf8String(token).c_str(), secret.data(),
                                                  secret.size(), FileAccess::OwnerOnly);
    ASSERT_EQ(result.cause, nullptr) << result.cause;
    EXPECT_EQ(ReadBytes(token), secret);
    EXPECT_EQ(Entries(), std::vector<std::string>{"online-token"});
    if (!UnderWine()) {
      EXPECT_EQ(WhoMayOpen(token), justTheUser);
    }
  }
  // An ordinary save lets in whom the folder lets in.
  const fs::path record = Path("破壊録");
  WriteBytes(record, oldTable);
  ASSERT_TRUE(WriteRecordFile(Table(500), Dir()));
  if (UnderWine()) {
    GTEST_SKIP() << "the files were written, but Wine keeps no list of who may open them to "
                    "look at";
  }
  EXPECT_NE(WhoMayOpen(record), justTheUser);
}

}  // namespace
}  // namespace hb
