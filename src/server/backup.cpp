/*
 * Copies a live SQLite score table to another file and gives the copy its final name only once it
 * is complete and checked. RunBackupCommand turns the command line into settings and hands them to
 * BackupSqlite, which checks the paths, opens the source, fills COPY.tmp through Copy, and then
 * checks, closes, syncs and renames it. That order matters: a rename before the sync or the check
 * could put a damaged file under the final name. Errors travel as text in an `error` string and
 * end up in the one-line message of the BackupReport, whose status becomes the exit status.
 */
#include "server/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "server/log.h"

namespace hb::server {
namespace {

constexpr const char* kBackupUsage =
    "usage: hatakebuster-server backup --db FILE --to COPY [--force]\n"
    "                                  [--pages-per-step N] [--pause-ms MS]\n"
    "Copies the SQLite score table FILE to COPY while the server runs (SQLite's\n"
    "online backup, N pages at a time, default 256, MS between steps, default\n"
    "10). The copy is written to COPY.tmp, checked, synced and renamed to COPY;\n"
    "an existing COPY is replaced only with --force. A PostgreSQL table is\n"
    "backed up with pg_dump -Fc (docs/server.md, \"Backups\").\n";

// Failures after which the copy stops: this many restarts (the database
// changed under a copy without a snapshot) before the rest is copied in one
// step, and this long waiting for locks.
constexpr int kMaxRestarts = 3;
constexpr auto kMaxBusy = std::chrono::seconds(30);

// rfind with position 0 can match only at the start, so this is a prefix test that doesn't search
// the rest of the text.
bool IsPostgresUrl(const std::string& where) {
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

// Reads errno, so call it straight after the failed call, before anything else can change errno.
std::string SystemError(const std::string& path, const char* what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// A connection closed with its scope.
class Db {
 public:
  // sqlite3_close does nothing with a null pointer, so this also suits a connection that was never
  // opened or was already closed.
  ~Db() { sqlite3_close(db_); }
  // A reference to the pointer itself, so that sqlite3_open_v2 can fill it in and BackupSqlite's
  // `discard` can clear it.
  sqlite3*& get() { return db_; }
  std::string Error() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"; }
  // Closes it now; false (with the reason in `error`) if SQLite could not.
  bool Close(std::string& error) {
    // SQLite refuses to close while a statement or a backup on the connection is unfinished. The
    // pointer is then kept, so the message can still be read from it and the destructor tries once
    // more.
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) {
      error = Error();
      return false;
    }
    db_ = nullptr;
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The first column of each row of `sql`, or nothing with `error` set.
bool Rows(sqlite3* db, const char* sql, std::string& rows, std::string& error) {
  // Stays null if the prepare fails; the loop is then skipped, and finalizing a null statement is
  // harmless.
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) break;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // Rows are appended to what the caller passes in, so a string that already holds text keeps
    // it. Statements without rows, such as BEGIN, leave it unchanged and still succeed.
    if (!rows.empty()) rows += "; ";
    rows += text != nullptr ? text : "";
  }
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE;
}

// Removes the copy under way and SQLite's files beside it.
void RemoveTemporary(const std::string& tmp) {
  // The empty suffix stands for the copy itself. Files that are not there are passed over, as
  // unlink's result is not looked at.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((tmp + suffix).c_str());
}

// Serves both a file and a folder: the caller adds O_DIRECTORY for the latter. The message is
// built before the close, which could change errno.
bool SyncPath(const std::string& path, int flags, std::string& error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = SystemError(path, "cannot sync");
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

// Moves `from` to `to`, replacing a file there only if `replace`.
bool Rename(const std::string& from, const std::string& to, bool replace, std::string& error) {
  if (replace) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  } else {
    // The kernel checks and renames in one step, so a file that appeared at `to` after CheckPaths
    // looked is still not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // A file system without RENAME_NOREPLACE: a hard link fails as well
    // when `to` is there.
    if (errno == EINVAL && ::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    // Reached with the errno of renameat2, or of link where that was tried, so both ways of
    // finding `to` taken give the same message.
    if (errno == EEXIST) {
      error = to + " exists (--force replaces it)";
      return false;
    }
  }
  error = SystemError(to, "cannot rename the copy to it");
  return false;
}

// The folder whose entry the rename changes: "copy.db" gives ".", "/copy.db" gives "/" and
// "/var/b/copy.db" gives "/var/b".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The copy's steps, from the open source to the open, empty destination.
bool Copy(sqlite3* source, sqlite3* destination, const BackupSettings& settings,
          BackupReport& report, std::string& error) {
  // A failed init leaves its error on the destination connection, not on the source.
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
  if (backup == nullptr) {
    error = sqlite3_errmsg(destination);
    return false;
  }
  int pagesPerStep = settings.pagesPerStep;
  int restarts = 0;
  int lastDone = 0;
  // The clock's zero point means "not waiting". It is set at the first busy step and cleared by a
  // step that succeeds, so kMaxBusy bounds one unbroken run of busy steps, not their sum.
  auto busySince = std::chrono::steady_clock::time_point{};
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_backup_step(backup, pagesPerStep);
    ++report.steps;
    report.pages = sqlite3_backup_pagecount(backup);
    if (rc == SQLITE_DONE) break;
    const bool busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    // Errors other than a lock are final, so the loop ends with rc kept for the message below.
    if (rc != SQLITE_OK && !busy) break;
    const auto now = std::chrono::steady_clock::now();
    if (!busy) {
      busySince = {};
    } else if (busySince == std::chrono::steady_clock::time_point{}) {
      busySince = now;
    } else if (now - busySince > kMaxBusy) {
      break;
    }
    // A write by another connection starts the copy again from its first
    // page: after a few, the rest goes in one step.
    const int done = sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup);
    // The count of copied pages falls only when SQLite has started over: with 256 pages a step,
    // going from 1024 back to 256 is one restart. The third one sets -1, which asks for all
    // remaining pages in a single step, so that steady writes can't keep the copy from ending.
    if (done < lastDone && ++restarts >= kMaxRestarts) pagesPerStep = -1;
    lastDone = done;
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.pauseMs));
  }
  if (rc != SQLITE_DONE) error = sqlite3_errstr(rc);
  // Called on every way out of the loop, since it frees the backup and the connections can't be
  // closed before that. Its own result counts too: a copy whose last step was done can still fail
  // here.
  const int finished = sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE && finished != SQLITE_OK) error = sqlite3_errmsg(destination);
  return rc == SQLITE_DONE && finished == SQLITE_OK;
}

// The checks before a copy: the source is a file and not the copy.
bool CheckPaths(const std::string& db, const std::string& to, const BackupSettings& settings,
                std::string& error) {
  struct stat source {};
  if (::stat(db.c_str(), &source) != 0) {
    error = SystemError(db, "cannot read the database");
    return false;
  }
  if (!S_ISREG(source.st_mode)) {
    error = db + ": not a file";
    return false;
  }
  struct stat copy {};
  if (::stat(to.c_str(), &copy) == 0) {
    // Device and inode are compared rather than the names, so another path, a symbolic link or a
    // hard link to the database is recognised. This comes before the look at `force`, which
    // therefore can't make the copy replace its own source.
    if (copy.st_dev == source.st_dev && copy.st_ino == source.st_ino) {
      error = to + " is the database itself";
      return false;
    }
    if (!settings.force) {
      error = to + " exists (--force replaces it)";
      return false;
    }
    if (!S_ISREG(copy.st_mode)) {
      error = to + ": not a file";
      return false;
    }
  }
  return true;
}

// The whole text must be a number within low to high: "10ms" fails on `at == end`, and a number
// too big for an int on `ec`. `value` may be changed even when the answer is false, so use it only
// after true.
bool WholeNumber(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && value >= low && value <= high;
}

}  // namespace

BackupReport BackupSqlite(const std::string& db, const std::string& to,
                          const BackupSettings& settings) {
  BackupReport report;
  // Pages and steps counted so far stay in the report; only the status and the message are set.
  auto fail = [&report](const std::string& why) {
    report.status = 1;
    report.message = OneLine(why);
    return report;
  };
  std::string error;
  if (!CheckPaths(db, to, settings, error)) return fail(error);

  Db source;
  // Without SQLITE_OPEN_CREATE a missing database is an error rather than a new empty file. A
  // failed open usually still leaves a handle, from which Error() reads the reason and which the
  // destructor closes.
  if (sqlite3_open_v2(db.c_str(), &source.get(), SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return fail(db + ": cannot open the database: " + source.Error());
  sqlite3_busy_timeout(source.get(), 5000);
  std::string mode;
  if (!Rows(source.get(), "PRAGMA journal_mode", mode, error)) return fail(db + ": " + error);
  // In WAL mode one read transaction, held from here to the copy's end,
  // is the copy's snapshot: every step copies the same database, and the
  // server's writers go on beside it. Without WAL a held read would stop
  // them, so each step reads afresh (and a write starts the copy again).
  const bool snapshot = mode == "wal";
  if (snapshot && !Rows(source.get(), "BEGIN", mode, error)) return fail(db + ": " + error);
  std::string version;
  // A plain BEGIN takes no snapshot yet; in WAL mode this first read does. It therefore has to
  // stay between BEGIN and the copy, and the version it reads belongs to the same state of the
  // database as the copied pages.
  if (!Rows(source.get(), "SELECT version FROM schema_version", version, error)) {
    if (error.rfind("no such table", 0) == 0) return fail(db + ": not a score table's database");
    return fail(db + ": " + error);
  }

  const std::string tmp = to + ".tmp";
  // Must come before the exclusive create below, which would otherwise stop at the file a cut-off
  // backup left.
  if (settings.force) RemoveTemporary(tmp);
  // O_EXCL makes the file a claim: of two backups to the same COPY without --force, the second
  // fails here instead of writing into the first one's file. Mode 0600 lets only the owner read
  // the scores, and the rename keeps it.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      return fail(tmp +
                  " exists: another backup is under way, or one was cut off (remove it, or "
                  "--force)");
    return fail(SystemError(tmp, "cannot create the copy"));
  }
  ::close(fd);

  Db destination;
  // Closes the destination before its files are removed, and clears the pointer so that the
  // destructor doesn't close it again. It also works after a successful Close, when the pointer is
  // already null.
  auto discard = [&](const std::string& why) {
    sqlite3_close(destination.get());
    destination.get() = nullptr;
    RemoveTemporary(tmp);
    return fail(why);
  };
  {
    if (sqlite3_open_v2(tmp.c_str(), &destination.get(), SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      return discard(tmp + ": " + destination.Error());
    if (!Copy(source.get(), destination.get(), settings, report, error))
      return discard(db + ": the copy failed: " + error);
    // The snapshot ends only after the last page is copied. Ending it and closing the source
    // before integrity_check keeps that check, which can be long, from prolonging the read on the
    // live database.
    if (snapshot && !Rows(source.get(), "COMMIT", mode, error)) return discard(db + ": " + error);
    if (!source.Close(error)) return discard(db + ": " + error);
    std::string check;
    if (!Rows(destination.get(), "PRAGMA integrity_check", check, error))
      return discard(tmp + ": integrity_check: " + error);
    // A sound database gives the single row "ok"; otherwise each row names a problem, and Rows has
    // joined them with "; ".
    if (check != "ok") return discard(tmp + ": the copy fails integrity_check: " + check);
    if (!destination.Close(error)) return discard(tmp + ": " + error);
  }
  // The file's contents are synced before the rename and the folder after it: the first so that
  // the final name doesn't come to stand for unwritten data, the second so that the rename itself
  // lasts through a power cut.
  if (!SyncPath(tmp, O_RDONLY, error)) return discard(error);
  if (!Rename(tmp, to, settings.force, error)) return discard(error);
  if (!SyncPath(Folder(to), O_RDONLY | O_DIRECTORY, error)) return fail(error);
  report.message = "backed up " + db + " (schema version " + version + ") to " + to + ": " +
                   std::to_string(report.pages) + " pages in " + std::to_string(report.steps) +
                   (report.steps == 1 ? " step" : " steps") + ", integrity ok";
  return report;
}

int RunBackupCommand(int argc, const char* const* argv) {
  std::string db, to;
  BackupSettings settings;
  BackupReport report;
  // Starts as "not asked rightly": a message set while reading the options leaves with status 2,
  // while BackupSqlite replaces the whole report with its own 0 or 1. An empty message is what
  // lets each later check go on.
  report.status = 2;
  for (int i = 1; i < argc && report.message.empty(); ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kBackupUsage, stdout);
      return 0;
    }
    if (option == "--force") {
      settings.force = true;
      continue;
    }
    const bool known = option == "--db" || option == "--to" || option == "--pages-per-step" ||
                       option == "--pause-ms";
    if (!known) {
      report.message = "unknown option " + option.substr(0, 100) + " (see backup --help)";
    } else if (i + 1 >= argc) {
      report.message = option + " needs a value (see backup --help)";
    } else {
      const std::string value = argv[++i];
      if (option == "--db") db = value;
      if (option == "--to") to = value;
      if ((option == "--pages-per-step" &&
           !WholeNumber(value, 1, 1 << 20, settings.pagesPerStep)) ||
          (option == "--pause-ms" && !WholeNumber(value, 0, 10000, settings.pauseMs)))
        report.message = option + ": bad value \"" + value.substr(0, 100) + "\"";
    }
  }
  if (report.message.empty() && (db.empty() || to.empty()))
    report.message = "needs --db FILE and --to COPY (see backup --help)";
  if (report.message.empty() && IsPostgresUrl(db))
    report.message =
        "a PostgreSQL table is backed up with pg_dump -Fc and restored with pg_restore "
        "(docs/server.md, \"Backups\")";
  if (report.message.empty()) report = BackupSqlite(db, to, settings);
  if (report.status == 0) {
    std::printf("hatakebuster-server: %s\n", report.message.c_str());
  } else {
    LogLine("backup: %s", report.message.c_str());
  }
  return report.status;
}

}  // namespace hb::server
