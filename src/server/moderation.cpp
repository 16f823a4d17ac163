/*
 * Carries out moderators' actions on runs and players, and lists flagged runs, audit lines and a
 * player's full export. Moderate() opens one transaction, picks a helper by the action's name, and
 * adds an audit line there if the helper reports kDone. Helpers look at the present state first
 * and write only when something will change. Hiding, showing and deleting runs must also move the
 * rank counts, so these paths collect the affected verified runs in a CountChange and apply it in
 * the same transaction.
 */
#include "server/moderation.h"

#include <cstdlib>
#include <map>
#include <tuple>

#include "replay/play_stats.h"
#include "server/names.h"
#include "server/play_figures.h"
#include "server/queries.h"
#include "server/tokens.h"

namespace hb::server {
namespace {

using nlohmann::json;

// Database values arrive as text; an empty or non-numeric one reads as 0.
std::int64_t Whole(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::string RunTarget(std::int64_t id) { return "run " + std::to_string(id); }
// These texts are also search keys: Delete() and ExportPlayer() find a player's audit lines by
// exact match on the target, so a new wording would no longer match lines already stored.
std::string PlayerTarget(std::int64_t id) { return "player " + std::to_string(id); }

void Audit(SqlTransaction& tx, std::int64_t nowMs, const std::string& action,
           const std::string& target, const std::string& reason, const std::string& detail) {
  tx.Query("INSERT INTO audit(at_ms, action, target, reason, detail) VALUES ($1, $2, $3, $4, $5)",
           {nowMs, action, target, reason, detail});
}

// Verified runs by the counts they are in: (rules, score, week) with a time
// received of that week and how many.
class CountChange {
 public:
  void Add(std::int64_t rules, std::int64_t score, std::int64_t received) {
    constexpr std::int64_t kWeek = 604800000;
    // Rounds down, where plain division would round towards zero and put times just before 1970
    // into week 0. For received = -1: (604799999 + 1) / 604800000 = 1, so week -1.
    const std::int64_t week = received >= 0 ? received / kWeek : -((kWeek - 1 - received) / kWeek);
    auto& [anyReceived, runs] = groups_[{rules, score, week}];
    // One time stands for the whole group; Apply() hands it to SQL, which works out the stored
    // week from it.
    anyReceived = received;
    ++runs;
  }
  // The counts the ranks are read from (migration 3) by `sign` (+1, -1)
  // times these runs, in the transaction: a count that reaches 0 goes, as if
  // none had been counted.
  void Apply(SqlTransaction& tx, std::int64_t sign) const {
    // $3 is the group's time received in both statements that use this text, so their parameter
    // order must keep it third.
    const std::string week = WeekStart("$3") + " / 604800000";
    for (const auto& [key, group] : groups_) {
      const auto& [rules, score, ignored] = key;
      // Three runs taken away give -3, which the upserts add to the stored counts.
      const std::int64_t runs = sign * group.second;
      tx.Query(
          "INSERT INTO score_counts(rules, score, runs) VALUES ($1, $2, $3) ON CONFLICT "
          "(rules, score) DO UPDATE SET runs = score_counts.runs + $3",
          {rules, score, runs});
      // Blocks sum the runs of 128 neighbouring scores: score 300 belongs to block 300 / 128 = 2.
      tx.Query(
          "INSERT INTO score_blocks(rules, block, runs) VALUES ($1, $2 / 128, $3) ON CONFLICT "
          "(rules, block) DO UPDATE SET runs = score_blocks.runs + $3",
          {rules, score, runs});
      tx.Query("INSERT INTO tie_counts(rules, score, week, runs) VALUES ($1, $2, " + week +
                   ", $4) ON CONFLICT (rules, score, week) DO UPDATE SET runs = "
                   "tie_counts.runs + $4",
               {rules, score, group.first, runs});
      // The deletes must follow the upserts, since only then do the rows hold their new counts.
      tx.Query("DELETE FROM score_counts WHERE rules = $1 AND score = $2 AND runs <= 0",
               {rules, score});
      tx.Query("DELETE FROM score_blocks WHERE rules = $1 AND block = $2 / 128 AND runs <= 0",
               {rules, score});
      tx.Query("DELETE FROM tie_counts WHERE rules = $1 AND score = $2 AND week = " + week +
                   " AND runs <= 0",
               {rules, score, group.first});
    }
  }

 private:
  // Runs with the same key share one set of statements. The map is ordered, so Apply() goes
  // through the groups by rising rules, score and week.
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>,
           std::pair<std::int64_t, std::int64_t>>
      groups_;
};

// Takes the runs of `where` ($1 its value) out of view, each keeping its
// state in held_state; the verified ones leave the counts. Returns how many.
std::size_t HideRuns(SqlTransaction& tx, const std::string& where, std::int64_t value) {
  // An UPDATE reads the old row on its right-hand sides, so held_state receives the state from
  // before. The test for 'hidden' keeps a run already out of view from overwriting its held state
  // and from leaving the counts twice. `where` is joined with AND, so it must not hold a bare OR.
  const std::vector<SqlRow> rows =
      tx.Query("UPDATE runs SET held_state = state, state = 'hidden' WHERE " + where +
                   " AND state <> 'hidden' RETURNING held_state, rules, score, received_ms",
               {value});
  CountChange change;
  for (const SqlRow& row : rows) {
    // held_state is the state the run just had; only runs that were verified had been counted.
    if (row.at(0) == "verified") change.Add(Whole(row[1]), Whole(row[2]), Whole(row[3]));
  }
  change.Apply(tx, -1);
  return rows.size();
}

// Returns the hidden runs of `where` to the state they had; the verified
// ones are counted again.
std::size_t ShowRuns(SqlTransaction& tx, const std::string& where, std::int64_t value) {
  // A hidden run with no held state comes back as 'rejected', so it does not enter the counts.
  // RETURNING gives the restored state, which the loop below tests.
  const std::vector<SqlRow> rows = tx.Query(
      "UPDATE runs SET state = CASE WHEN held_state = '' THEN 'rejected' ELSE held_state END "
      "WHERE " +
          where + " AND state = 'hidden' RETURNING state, rules, score, received_ms",
      {value});
  CountChange change;
  for (const SqlRow& row : rows) {
    if (row.at(0) == "verified") change.Add(Whole(row[1]), Whole(row[2]), Whole(row[3]));
  }
  change.Apply(tx, +1);
  return rows.size();
}

struct PlayerRow {
  std::string name;
  bool hidden = false;
  bool banned = false;
};

// Gives the values from before the action, which the callers compare with what is asked; nullopt
// when there is no such player.
std::optional<PlayerRow> PlayerIn(SqlTransaction& tx, std::int64_t id) {
  const std::vector<SqlRow> rows =
      tx.Query("SELECT name, hidden, banned FROM players WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return PlayerRow{rows[0].at(0), Whole(rows[0].at(1)) != 0, Whole(rows[0].at(2)) != 0};
}

using Result = ModerationResult;

Result Unknown(const std::string& target) { return {Result::kUnknown, "no such " + target}; }
Result Unchanged(const std::string& message) { return {Result::kUnchanged, message}; }

// A run is out of view for either of two reasons: its own hidden flag or its player's. This sets
// the run's own flag and then brings runs.state into line with both.
Result HideRun(SqlTransaction& tx, const ModerationRequest& r, bool hide) {
  const std::string target = RunTarget(r.target);
  const std::vector<SqlRow> run = tx.Query(
      "SELECT r.hidden, p.hidden FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = $1",
      {r.target});
  if (run.empty()) return Unknown(target);
  // Compares the run's own flag, not its state: a run out of view only because of its player can
  // still be hidden on its own.
  if ((Whole(run[0].at(0)) != 0) == hide)
    return Unchanged(target + " is " + (hide ? "already hidden" : "not hidden"));
  tx.Query("UPDATE runs SET hidden = $1 WHERE id = $2", {std::int64_t{hide ? 1 : 0}, r.target});
  if (hide) {
    // If the player is hidden already, this matches no row and the counts stay as they are; only
    // the flag has changed.
    HideRuns(tx, "id = $1", r.target);
    return {Result::kDone, target + " hidden"};
  }
  // The state must stay 'hidden' here. With its flag cleared, the run returns when HidePlayer()
  // shows the player again.
  if (Whole(run[0].at(1)) != 0)
    return {Result::kDone, target + " no longer hidden on its own; its player still is"};
  ShowRuns(tx, "id = $1", r.target);
  return {Result::kDone, target + " shown again"};
}

Result HidePlayer(SqlTransaction& tx, const ModerationRequest& r, bool hide) {
  const std::string target = PlayerTarget(r.target);
  const std::optional<PlayerRow> player = PlayerIn(tx, r.target);
  if (!player) return Unknown(target);
  if (player->hidden == hide)
    return Unchanged(target + " is " + (hide ? "already hidden" : "not hidden"));
  tx.Query("UPDATE players SET hidden = $1 WHERE id = $2", {std::int64_t{hide ? 1 : 0}, r.target});
  // Runs hidden on their own stay hidden when the player is shown. Of 5 runs with 1 hidden by
  // itself, hiding the player moves 4 and showing them moves the same 4, and the message gives
  // that number.
  const std::size_t runs = hide ? HideRuns(tx, "player_id = $1", r.target)
                                : ShowRuns(tx, "player_id = $1 AND hidden = 0", r.target);
  return {Result::kDone, target + (hide ? " hidden, and " : " shown again, and ") +
                             std::to_string(runs) + " of their runs"};
}

Result Ban(SqlTransaction& tx, const ModerationRequest& r, bool ban) {
  const std::string target = PlayerTarget(r.target);
  const std::optional<PlayerRow> player = PlayerIn(tx, r.target);
  if (!player) return Unknown(target);
  // Also keeps a second ban from putting the prefix before the hashes twice.
  if (player->banned == ban)
    return Unchanged(target + " is " + (ban ? "already" : "not") + " banned");
  // The prefix goes in front of the stored hash, so the hash itself survives and an unban can
  // restore it.
  const std::string prefix = kBannedTokenPrefix;
  // Every token of theirs: the registration's and each linked device's.
  const std::string banned = "token_hash = '" + prefix + "' || token_hash";
  // SQL counts characters from 1, so a prefix of 7 would be cut by reading from character 8. The
  // CASE leaves hashes without the prefix alone, such as the "revoked:" value that Revoke() may
  // have written during the ban.
  const std::string unbanned = "token_hash = CASE WHEN substr(token_hash, 1, " +
                               std::to_string(prefix.size()) + ") = '" + prefix +
                               "' THEN substr(token_hash, " + std::to_string(prefix.size() + 1) +
                               ") ELSE token_hash END";
  tx.Query(ban ? "UPDATE players SET banned = 1, " + banned + " WHERE id = $1"
               : "UPDATE players SET banned = 0, " + unbanned + " WHERE id = $1",
           {r.target});
  tx.Query("UPDATE devices SET " + (ban ? banned : unbanned) + " WHERE player_id = $1", {r.target});
  return {Result::kDone, target + (ban ? " banned" : " no longer banned")};
}

Result Rename(SqlTransaction& tx, const ModerationRequest& r, std::string& detail) {
  const std::string target = PlayerTarget(r.target);
  std::string why;
  // The name is checked before any query; CheckPlayerName() gives both the form to show and the
  // key by which names are compared.
  const std::optional<CheckedName> name = CheckPlayerName(r.name, why);
  if (!name) return {Result::kRefused, "not a name: " + why};
  const std::optional<PlayerRow> player = PlayerIn(tx, r.target);
  if (!player) return Unknown(target);
  if (player->name == name->name) return Unchanged(target + " already has that name");
  // The player's own row is left out, so they may move to another spelling that has the same key.
  const std::vector<SqlRow> taken =
      tx.Query("SELECT id FROM players WHERE name_key = $1 AND id <> $2", {name->key, r.target});
  if (!taken.empty())
    return {Result::kConflict, "the name is taken (by player " + taken[0].at(0) + ")"};
  tx.Query("UPDATE players SET name = $1, name_key = $2 WHERE id = $3",
           {name->name, name->key, r.target});
  // Goes into the audit line that Moderate() writes, the only place here that keeps the old name.
  detail = player->name + " -> " + name->name;
  return {Result::kDone, target + " renamed"};
}

Result Revoke(SqlTransaction& tx, const ModerationRequest& r) {
  const std::string target = PlayerTarget(r.target);
  const std::optional<PlayerRow> player = PlayerIn(tx, r.target);
  if (!player) return Unknown(target);
  // Nothing a client can send hashes to this.
  tx.Query("UPDATE players SET token_hash = $1 WHERE id = $2", {"revoked:" + NewToken(), r.target});
  // Linked devices have tokens of their own, so replacing the one in players would not be enough.
  tx.Query("DELETE FROM devices WHERE player_id = $1", {r.target});
  tx.Query("DELETE FROM device_codes WHERE player_id = $1", {r.target});
  return {Result::kDone, target + ": tokens revoked (they register again to play online)"};
}

Result Delete(SqlTransaction& tx, const ModerationRequest& r, std::string& detail) {
  const std::string target = PlayerTarget(r.target);
  if (!PlayerIn(tx, r.target)) return Unknown(target);
  CountChange change;
  // Read before the runs are deleted, since the counts need their rules, score and time. Hidden
  // runs have the state 'hidden' and left the counts when they were hidden, so they are not
  // subtracted again.
  for (const SqlRow& row : tx.Query(
           "SELECT rules, score, received_ms FROM runs WHERE player_id = $1 AND state = 'verified'",
           {r.target})) {
    change.Add(Whole(row.at(0)), Whole(row.at(1)), Whole(row.at(2)));
  }
  change.Apply(tx, -1);
  // RETURNING yields one row for each deleted run, which gives the number for the message. The
  // player's own row goes last, after the rows that carry its id.
  const std::size_t runs =
      tx.Query("DELETE FROM runs WHERE player_id = $1 RETURNING id", {r.target}).size();
  tx.Query("DELETE FROM tickets WHERE player_id = $1", {r.target});
  tx.Query("DELETE FROM devices WHERE player_id = $1", {r.target});
  tx.Query("DELETE FROM device_codes WHERE player_id = $1", {r.target});
  tx.Query("DELETE FROM players WHERE id = $1", {r.target});
  // What earlier lines said of them (a name, a rename's) goes with them.
  tx.Query("UPDATE audit SET detail = '' WHERE target = $1", {target});
  detail = std::to_string(runs) + " runs deleted";
  return {Result::kDone, target + " deleted, and " + std::to_string(runs) + " runs"};
}

}  // namespace

// The outcome is filled in inside the transaction and returned after it. An action name that is
// not known is refused without touching the database.
ModerationResult Moderate(Storage& storage, const ModerationRequest& request, std::int64_t nowMs) {
  Result result;
  storage.InTransaction([&](SqlTransaction& tx) {
    const std::string& a = request.action;
    std::string detail;
    if (a == "hide-run" || a == "unhide-run") {
      result = HideRun(tx, request, a == "hide-run");
    } else if (a == "hide-player" || a == "unhide-player") {
      result = HidePlayer(tx, request, a == "hide-player");
    } else if (a == "ban" || a == "unban") {
      result = Ban(tx, request, a == "ban");
    } else if (a == "rename") {
      result = Rename(tx, request, detail);
    } else if (a == "revoke") {
      result = Revoke(tx, request);
    } else if (a == "delete") {
      result = Delete(tx, request, detail);
    } else {
      result = {Result::kRefused, "no such action: " + a};
    }
    // The helpers return every other outcome before their first write, so there is nothing to
    // record.
    if (result.outcome != Result::kDone) return;
    // The ending tells what kind of id the target is: "hide-run" and "unhide-run" name a run, the
    // other actions a player. A new action on runs needs the same ending.
    const bool onRun = a.ends_with("-run");
    Audit(tx, nowMs, a, onRun ? RunTarget(request.target) : PlayerTarget(request.target),
          request.reason, detail);
  });
  return result;
}

// Lists every run with flags, whatever its state, in order of id; a run out of view shows the
// state "hidden".
std::vector<FlaggedRun> FlaggedRuns(Storage& storage) {
  std::vector<FlaggedRun> runs;
  storage.InTransaction([&](SqlTransaction& tx) {
    for (const SqlRow& row :
         tx.Query("SELECT r.id, r.player_id, p.name, r.score, r.flags, r.received_ms, r.state "
                  "FROM runs r JOIN players p ON p.id = r.player_id WHERE r.flags <> '' "
                  "ORDER BY r.id")) {
      runs.push_back({Whole(row.at(0)), Whole(row.at(1)), row.at(2), Whole(row.at(3)), row.at(4),
                      Whole(row.at(5)), row.at(6)});
    }
  });
  return runs;
}

namespace {

// `where` is either empty or begins with a space, as it is put straight after the table's name.
// The selected columns must stay in the order of AuditRow's fields.
std::vector<AuditRow> AuditIn(SqlTransaction& tx, const std::string& where,
                              const std::vector<SqlValue>& params) {
  std::vector<AuditRow> rows;
  for (const SqlRow& row : tx.Query(
           "SELECT id, at_ms, action, target, reason, detail FROM audit" + where + " ORDER BY id",
           params)) {
    rows.push_back(
        {Whole(row.at(0)), Whole(row.at(1)), row.at(2), row.at(3), row.at(4), row.at(5)});
  }
  return rows;
}

// The columns of a run in its export, and the figures after them in
// PlayStats' order (kSetRunPlay's).
constexpr const char* kExportedRun =
    "SELECT id, CASE WHEN state = 'hidden' THEN held_state ELSE state END, state = 'hidden', "
    "round, claimed_score, reason, detail, score, max_combo, hit_rate, rules, received_ms, "
    "judged_ms, flags, replay, play_frames, presses, peak_presses, holds, shortest_hold, "
    "median_hold, matched_hits, reactions, median_reaction, reaction_p5, first_chance_hits "
    "FROM runs WHERE player_id = $1 ORDER BY id";
// Columns 0 (id) to 14 (replay) are read by number, and play_frames is the 16th. A column added
// before it shifts this value too.
constexpr std::size_t kFiguresColumn = 15;

// The export's `state = 'hidden'` is a truth value worked out by the database, and its text form
// differs between databases ("1" or "t").
bool Truth(const std::string& value) { return value == "1" || value == "t" || value == "true"; }

}  // namespace

std::vector<AuditRow> AuditRows(Storage& storage) {
  std::vector<AuditRow> rows;
  storage.InTransaction([&](SqlTransaction& tx) { rows = AuditIn(tx, "", {}); });
  return rows;
}

std::optional<json> ExportPlayer(Storage& storage, std::int64_t id, const std::string& reason,
                                 std::int64_t nowMs) {
  std::optional<json> out;
  storage.InTransaction([&](SqlTransaction& tx) {
    const std::vector<SqlRow> player = tx.Query(
        "SELECT id, name, created_ms, runs_sent, hidden, banned FROM players WHERE id = $1", {id});
    // Leaves `out` empty for an unknown player, and no export is recorded.
    if (player.empty()) return;
    json runs = json::array();
    for (const SqlRow& row : tx.Query(kExportedRun, {id})) {
      PlayStats play;
      std::size_t i = kFiguresColumn;
      // Walks the figures by pointer to member, one column each, so the SELECT must list them in
      // the order of kPlayStatsFields.
      for (const auto field : kPlayStatsFields) {
        play.*field = static_cast<std::int32_t>(Whole(row.at(i++)));
      }
      // A pending run has no result yet, so its score, combo and hit rate are exported as null,
      // not as 0. Column 1 is the held state for a hidden run, so a run judged before it was
      // hidden keeps its figures.
      const bool judged = row.at(1) != "pending";
      runs.push_back(json{{"run", Whole(row.at(0))},
                          {"state", row.at(1)},
                          {"hidden", Truth(row.at(2))},
                          {"round", Whole(row.at(3))},
                          {"claimedScore", Whole(row.at(4))},
                          {"reason", row.at(5)},
                          {"detail", row.at(6)},
                          {"score", judged ? json(Whole(row.at(7))) : json()},
                          {"maxCombo", judged ? json(Whole(row.at(8))) : json()},
                          {"hitRate", judged ? json(Whole(row.at(9))) : json()},
                          {"rules", Whole(row.at(10))},
                          {"receivedMs", Whole(row.at(11))},
                          {"judgedMs", Whole(row.at(12))},
                          {"flags", row.at(13)},
                          {"play", play.frames > 0 ? PlayForPeople(play) : json()},
                          {"replay", row.at(14)}});
    }
    json audit = json::array();
    // Read before this export's own line is added below, so the export lists earlier actions only.
    for (const AuditRow& a : AuditIn(tx, " WHERE target = $1", {PlayerTarget(id)})) {
      audit.push_back(
          json{{"atMs", a.atMs}, {"action", a.action}, {"reason", a.reason}, {"detail", a.detail}});
    }
    out = json{{"player", Whole(player[0].at(0))},
               {"name", player[0].at(1)},
               {"createdMs", Whole(player[0].at(2))},
               {"runsSent", Whole(player[0].at(3))},
               {"hidden", Whole(player[0].at(4)) != 0},
               {"banned", Whole(player[0].at(5)) != 0},
               {"exportedMs", nowMs},
               {"runs", runs},
               {"audit", audit}};
    // Reading out a player's data is recorded like an action, in the transaction that read it.
    Audit(tx, nowMs, "export", PlayerTarget(id), reason, "");
  });
  return out;
}

}  // namespace hb::server
