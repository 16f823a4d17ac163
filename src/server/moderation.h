// Moderation and players' data: what the operators of a table do to its
// runs and players (`hatakebuster-server admin`, admin.h), each action one
// row of the audit. Written once for both backends, on Storage's
// transactions.
//
// A hidden run, and every run of a hidden player, has the state "hidden":
// it leaves the table and the ranks (its count goes with it) and its page
// and answers say only that it is hidden (410). Its state before is kept,
// and showing it again returns it there (a verified run back into the
// counts). A banned player's token is refused with 403; a revoked one is
// gone (the player must register again). Deleting a player removes their
// runs, replays and tickets; the table closes up over them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

namespace hb::server {

// A banned player's token hash is kept behind this prefix, which no hash
// (hexadecimal) starts with: the token is known, and refused.
inline constexpr const char* kBannedTokenPrefix = "banned:";

// One action on a run or a player: "hide-run", "unhide-run",
// "hide-player", "unhide-player", "ban", "unban", "rename" (to `name`),
// "revoke" or "delete".
struct ModerationRequest {
  std::string action;
  std::int64_t target = 0;
  std::string name;
  std::string reason;
};

struct ModerationResult {
  enum Outcome {
    kDone,       // done and audited
    kUnchanged,  // already so: nothing done, nothing audited
    kUnknown,    // no such run or player
    kRefused,    // a name the rules refuse
    kConflict,   // a name another player has
  };
  Outcome outcome = kDone;
  std::string message;  // one line for the operator
};

ModerationResult Moderate(Storage& storage, const ModerationRequest& request, std::int64_t nowMs);

// A run flagged for review when it was judged.
struct FlaggedRun {
  std::int64_t id = 0;
  std::int64_t player = 0;
  std::string name;
  std::int64_t score = 0;
  std::string flags;
  std::int64_t receivedMs = 0;
  std::string state;
};
std::vector<FlaggedRun> FlaggedRuns(Storage& storage);

struct AuditRow {
  std::int64_t id = 0;
  std::int64_t atMs = 0;
  std::string action;
  std::string target;  // "run 12", "player 3"
  std::string reason;
  std::string detail;
};
std::vector<AuditRow> AuditRows(Storage& storage);

// Everything the table holds of player `id`: name, dates, state, their runs
// with verdicts, figures, flags and replays, and the audit about them;
// nullopt for no such player. The export itself is audited.
std::optional<nlohmann::json> ExportPlayer(Storage& storage, std::int64_t id,
                                           const std::string& reason, std::int64_t nowMs);

}  // namespace hb::server
