// `hatakebuster-server backup`: a copy of a SQLite score table taken while
// the server runs, through SQLite's online backup, that is either whole and
// checked under its name or not there at all. A PostgreSQL table is backed
// up with pg_dump (docs/server.md, "Backups").
#pragma once

#include <cstdint>
#include <string>

namespace hb::server {

struct BackupSettings {
  bool force = false;      // replace an existing copy (and a cut-off FILE.tmp)
  int pagesPerStep = 256;  // pages copied in one step (1 MB of 4 kB pages)
  int pauseMs = 10;        // the pause between steps
};

struct BackupReport {
  int status = 0;       // the exit status: 0 written, 1 could not, 2 not asked rightly
  std::string message;  // one line: what was written, or why nothing was
  std::int64_t pages = 0;
  int steps = 0;
};

// Copies the SQLite database `db` to `to`: into `to`.tmp in steps of
// `pagesPerStep` pages with a pause between them, checked with SQLite's
// integrity_check, synced and renamed. In WAL mode the copy is the database
// as it was when the copy began (one read snapshot held throughout, which
// blocks no writer); otherwise it is the database as it was after the last
// write before the copy's end. On any failure nothing is left under `to`
// nor under `to`.tmp.
BackupReport BackupSqlite(const std::string& db, const std::string& to,
                          const BackupSettings& settings);

// The subcommand: argv[0] is "backup". Prints its one line (stdout when the
// copy was written, else stderr) and returns the exit status.
int RunBackupCommand(int argc, const char* const* argv);

}  // namespace hb::server
