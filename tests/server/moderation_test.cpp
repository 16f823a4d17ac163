// Moderation and players' data on both backends: each action's effect on
// the table, the ranks and the counts they are read from (against a model
// of what should be shown), on the API's answers and the pages, the export
// of a player and their deletion, and the audit of it all. SQLite always;
// PostgreSQL when HB_TEST_POSTGRES_URL names a database
// (tests/server_runs/postgres_storage.sh).
#include "server/moderation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "server/queries.h"
#include "server/tokens.h"
#include "server_fixture.h"
#include "support/scratch_dir.h"
#include "test_backend.h"

namespace hb::server {
namespace {

using testing::ScratchDir;

// The tests pass this one time to judging, moderation and export, so audit rows and creation times
// can be compared for equality instead of within a range.
constexpr std::int64_t kNowMs = 1766000000000;

// The parameter names the backend, so each test below runs once per backend, with a fresh fixture
// and scratch directory each time.
class ModerationTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    where_ = BackendWhere(GetParam(), scratch_.Path(), why);
    // An empty place means the backend can't be used here, and why holds the reason. The skip
    // returns from SetUp before storage_ is opened, and the test body is then not run, so no test
    // meets a null storage_.
    if (where_.empty()) GTEST_SKIP() << why;
    storage_ = OpenStorage(where_);
    rules_ = OwnRulesVersion();
  }

  // A new player and their token.
  std::pair<std::int64_t, std::string> NewPlayer(const std::string& name) {
    // Storage is given only the hash. The plain token goes back to the caller, which needs it to
    // call the API as this player or to look the player up by its hash.
    const std::string token = NewToken();
    // The rules version is appended to each name: with version 5, "a" is stored as "a5". Tests
    // that compare or reuse a name have to append it too.
    const std::optional<std::int64_t> id =
        storage_->CreatePlayer(name + std::to_string(rules_), HashToken(token), kNowMs);
    EXPECT_TRUE(id.has_value());
    // The expectation above does not stop the test, so a failed creation carries on with player 0
    // rather than reading an empty optional.
    return {id.value_or(0), token};
  }

  // A run of `player` submitted and, unless `judge` is false, claimed and
  // judged: verified at `score` (flagged `flags`) or rejected.
  std::int64_t AddRun(std::int64_t player, std::int32_t score, std::int64_t receivedMs,
                      bool verified = true, const std::string& flags = "", bool judge = true) {
    // The ticket is dated one second before the run arrives, so a run received at 1000 has a
    // ticket from time 0.
    const std::int64_t ticket = storage_->CreateTicket(player, 7, receivedMs - 1000);
    // The replay text is built from the score, which lets the export test recognise a run's replay
    // as its own, such as "replay of 900".
    const auto [id, state] = storage_->SubmitRun(
        NewRun{player, ticket, 1, score, "replay of " + std::to_string(score), receivedMs});
    EXPECT_EQ(state, "pending");
    if (judge) Judge(id, verified, score, flags);
    return id;
  }

  // Gives the run its verdict the way a judge does: claim, then finish. The claim does not name a
  // run, so this works only when the run that storage hands out next is the one expected.
  void Judge(std::int64_t id, bool verified, std::int32_t score, const std::string& flags = "") {
    const std::optional<ClaimedRun> claimed = storage_->ClaimRun("tester", kNowMs, 60000);
    // A failed assertion leaves only this helper. The calling test goes on with the run unjudged,
    // and its later checks fail as well.
    ASSERT_TRUE(claimed && claimed->id == id);
    Verdict verdict;
    verdict.verified = verified;
    verdict.reason = verified ? "" : "score";
    // A rejected run gets score 0 in its verdict, whatever score was claimed when it was sent.
    verdict.score = verified ? score : 0;
    verdict.rules = rules_;
    verdict.flags = flags;
    verdict.play.frames = 600;
    // The export test looks for these 40 presses to see that the play figures are kept with the
    // run.
    verdict.play.presses = 40;
    // The run is finished under the same name that claimed it.
    EXPECT_TRUE(storage_->FinishRun(id, "tester", verdict, kNowMs));
  }

  // The reason is derived from the action, "because ban" for "ban", so the audit checks can work
  // out the expected text from the action alone. The name matters only to "rename".
  ModerationResult Do(const std::string& action, std::int64_t target,
                      const std::string& name = "") {
    return Moderate(*storage_, {action, target, name, "because " + action}, kNowMs);
  }

  std::vector<SqlRow> Query(const std::string& sql) {
    std::vector<SqlRow> rows;
    storage_->InTransaction([&](SqlTransaction& tx) { rows = tx.Query(sql); });
    return rows;
  }

  // The counts the ranks are read from, as kept and as the runs make them.
  void ExpectCountsExact() {
    // The comparison takes in every run of this rules version in the database, not only those a
    // test has added.
    const std::string r = std::to_string(rules_);
    const std::string verified = " FROM runs WHERE state = 'verified' AND rules = " + r;
    // Each pair holds the query for a kept table and the query that recounts the same figures from
    // the runs. The blocks are 128 scores wide by integer division: 127 falls in block 0, 128 in
    // block 1 and 500 in block 3. Weeks are numbered by dividing the week's start by 604800000,
    // the milliseconds in a week.
    const std::pair<std::string, std::string> tables[] = {
        {"SELECT score, runs FROM score_counts WHERE rules = " + r + " ORDER BY score",
         "SELECT score, COUNT(*)" + verified + " GROUP BY score ORDER BY score"},
        {"SELECT block, runs FROM score_blocks WHERE rules = " + r + " ORDER BY block",
         "SELECT score / 128 AS b, COUNT(*)" + verified + " GROUP BY b ORDER BY b"},
        {"SELECT score, week, runs FROM tie_counts WHERE rules = " + r + " ORDER BY score, week",
         "SELECT score, " + WeekStart("received_ms") + " / 604800000 AS w, COUNT(*)" + verified +
             " GROUP BY score, w ORDER BY score, w"},
    };
    // Whole row lists are compared. GROUP BY gives no row for a score without runs, so a kept row
    // that has fallen to zero must be gone, not left there with a count of 0.
    for (const auto& [kept, made] : tables) EXPECT_EQ(Query(kept), Query(made)) << kept;
  }

  // Declared before storage_, so it is destroyed after it: the directory outlasts the open storage
  // that may have its files there.
  ScratchDir scratch_;
  // Kept after opening because the API test starts a server on the same database.
  std::string where_;
  std::unique_ptr<Storage> storage_;
  std::int32_t rules_ = 0;
};

// What the table should show: the verified runs neither hidden on their own
// nor of a hidden or deleted player, best first.
struct ModelRun {
  // The hidden field records only a hide of the run itself. A hide of the player is kept apart in
  // a set, since lifting one must not lift the other.
  std::int64_t id, player;
  std::int32_t score;
  std::int64_t receivedMs;
  bool verified, hidden = false;
};

// Every step is done twice, on the storage and on a small model in memory, and after each one the
// whole table is compared with the model. An action that should change nothing is checked just as
// fully as one that should.
TEST_P(ModerationTest, EachActionKeepsTheTableRanksAndCountsExact) {
  const std::int64_t a = NewPlayer("a").first, b = NewPlayer("b").first, c = NewPlayer("c").first;
  std::vector<ModelRun> runs;
  std::set<std::int64_t> hiddenPlayers, deleted;
  // Ties across players and weeks, and a block's edge (127, 128).
  const std::tuple<std::int64_t, std::int32_t, std::int64_t, bool> played[] = {
      {a, 500, 3000, true},          {a, 128, 1000, true},
      {a, 127, 9000, false},         {b, 500, 2000, true},
      {b, 127, 604800000 * 2, true}, {c, 500, 1000, true},
      {c, 128, 604800000 + 5, true}, {a, 500, 604800000 * 3, true},
      {a, 128, 2000, true},  // a count of two: a player's runs leave it at once
  };
  // The runs keep the order of the list above, so later code can pick them by index: 0 is a's 500
  // received at 3000, 3 is b's 500, 5 and 6 are c's 500 and 128.
  for (const auto& [player, score, received, verified] : played)
    runs.push_back({AddRun(player, score, received, verified), player, score, received, verified});
  const std::int64_t a1 = runs[0].id, b1 = runs[3].id;

  const auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<ModelRun> shown;
    for (const ModelRun& run : runs) {
      // Runs of a deleted player must be gone altogether, not merely reported as hidden.
      if (deleted.count(run.player) != 0) {
        EXPECT_FALSE(storage_->Run(run.id)) << run.id;
        continue;
      }
      // Either hide is enough. It also covers the verdict, so a rejected run of a hidden player
      // reads "hidden" and not "rejected".
      const bool out = run.hidden || hiddenPlayers.count(run.player) != 0;
      EXPECT_EQ(storage_->Run(run.id)->state, out            ? "hidden"
                                              : run.verified ? "verified"
                                                             : "rejected")
          << run.id;
      if (run.verified && !out) shown.push_back(run);
    }
    std::sort(shown.begin(), shown.end(), [](const ModelRun& x, const ModelRun& y) {
      // The scores are swapped between the two sides to sort them downwards, while time and id
      // sort upwards. At the start the three runs of 500 received in the first seconds come out as
      // c (1000), b (2000), a (3000), followed by a's 500 from three weeks on.
      return std::tie(y.score, x.receivedMs, x.id) < std::tie(x.score, y.receivedMs, y.id);
    });
    const std::vector<RunRow> table = storage_->Scores(rules_, 100, 0);
    // Stops this check when the sizes differ, since the loop below uses the model's indexes on the
    // table. The limit of 100 is well above the nine runs.
    ASSERT_EQ(table.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(table[i].id, shown[i].id);
      // Ranks start at 1, so the run at index 0 must have rank 1.
      EXPECT_EQ(storage_->Run(shown[i].id)->rank, static_cast<std::int64_t>(i) + 1);
      // A page from every offset starts at its place: the counts agree.
      const std::vector<RunRow> page = storage_->Scores(rules_, 1, static_cast<std::int64_t>(i));
      ASSERT_EQ(page.size(), 1u);
      EXPECT_EQ(page[0].id, shown[i].id);
    }
    // The size counts shown runs only: eight at the start, because one of the nine was rejected.
    EXPECT_EQ(storage_->TableSize(rules_), static_cast<std::int64_t>(shown.size()));
    ExpectCountsExact();
  };
  check("before");

  struct Step {
    const char* action;
    std::int64_t target;
    ModerationResult::Outcome outcome;
  };
  using R = ModerationResult;
  // Actions not named here, such as "ban" and "revoke", leave the model as it is, so the check
  // after them proves that they don't touch the table.
  const auto model = [&](const std::string& action, std::int64_t target) {
    for (ModelRun& run : runs) {
      if (run.id == target && action == "hide-run") run.hidden = true;
      if (run.id == target && action == "unhide-run") run.hidden = false;
    }
    if (action == "hide-player") hiddenPlayers.insert(target);
    if (action == "unhide-player") hiddenPlayers.erase(target);
    if (action == "delete") deleted.insert(target);
  };
  // The order makes the two kinds of hide overlap. Run a1 is hidden, then its player, then a1
  // alone is unhidden: that counts as done, yet a1 stays off the table until the player is
  // unhidden too. Player b is deleted while one of their runs is hidden, so the removal has to
  // cope with runs both in and out of the counts. The repeats expect kUnchanged, and the id
  // 999999999 stands for nobody.
  const Step steps[] = {
      {"hide-run", a1, R::kDone},
      {"hide-run", a1, R::kUnchanged},
      {"hide-player", a, R::kDone},
      {"hide-player", a, R::kUnchanged},
      {"unhide-run", a1, R::kDone},
      {"unhide-run", a1, R::kUnchanged},
      {"hide-run", runs[6].id, R::kDone},
      {"unhide-player", a, R::kDone},
      {"unhide-player", a, R::kUnchanged},
      {"hide-run", b1, R::kDone},
      {"delete", b, R::kDone},
      {"unhide-run", runs[6].id, R::kDone},
      {"hide-player", c, R::kDone},
      {"unhide-player", c, R::kDone},
      {"ban", c, R::kDone},
      {"ban", c, R::kUnchanged},
      {"unban", c, R::kDone},
      {"revoke", c, R::kDone},
      {"hide-run", 999999999, R::kUnknown},
      {"unhide-run", 999999999, R::kUnknown},
      {"hide-player", 999999999, R::kUnknown},
      {"ban", 999999999, R::kUnknown},
      {"unban", 999999999, R::kUnknown},
      {"revoke", 999999999, R::kUnknown},
      {"delete", 999999999, R::kUnknown},
      {"delete", b, R::kUnknown},
  };
  for (const Step& step : steps) {
    const std::string what = std::string(step.action) + " " + std::to_string(step.target);
    const ModerationResult result = Do(step.action, step.target);
    EXPECT_EQ(result.outcome, step.outcome) << what << ": " << result.message;
    // Only an action expected and reported as done moves the model; after the others the table
    // must look as it did before.
    if (result.outcome == R::kDone) model(step.action, step.target);
    check(what);
  }

  // Names go through the rules and keys of every name.
  EXPECT_EQ(Do("rename", c, " Potato").outcome, R::kRefused);
  EXPECT_EQ(Do("rename", c, "P\xd0\xbetato").outcome, R::kRefused);  // Cyrillic о
  // Differs from the first player's name only in the case of its letter, and that is enough to
  // clash.
  EXPECT_EQ(Do("rename", c, "A" + std::to_string(rules_)).outcome, R::kConflict);
  EXPECT_EQ(Do("rename", 999999999, "Fine" + std::to_string(rules_)).outcome, R::kUnknown);
  EXPECT_EQ(Do("rename", c, "Renamed" + std::to_string(rules_)).outcome, R::kDone);
  // The run was sent under the old name, so runs must show the player's present one.
  EXPECT_EQ(storage_->Run(runs[5].id)->name, "Renamed" + std::to_string(rules_));
  EXPECT_EQ(Do("rename", c, "Renamed" + std::to_string(rules_)).outcome, R::kUnchanged);
  check("renamed");

  // Every action done is one line of the audit, in order; none for the
  // others.
  std::vector<std::tuple<std::string, std::string, std::string>> want;
  for (const Step& step : steps) {
    if (step.outcome != R::kDone) continue;
    // The ending of the action tells what its target id means: "hide-run" gives a "run" target,
    // "hide-player" and "ban" a "player" one.
    const std::string kind = std::string(step.action).ends_with("-run") ? "run " : "player ";
    want.emplace_back(step.action, kind + std::to_string(step.target),
                      std::string("because ") + step.action);
  }
  // Of the six renames tried above, only one was done, so only one line is expected.
  want.emplace_back("rename", "player " + std::to_string(c), "because rename");
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  std::set<std::string> mine;
  for (const std::int64_t player : {a, b, c}) mine.insert("player " + std::to_string(player));
  for (const ModelRun& run : runs) mine.insert("run " + std::to_string(run.id));
  // Every row must carry the fixed time, but only rows about this test's players and runs are
  // compared. Player b and their runs are among them, so the lines about them have to outlive the
  // deletion.
  for (const AuditRow& row : AuditRows(*storage_)) {
    EXPECT_EQ(row.atMs, kNowMs);
    if (mine.count(row.target) != 0) got.emplace_back(row.action, row.target, row.reason);
  }
  EXPECT_EQ(got, want);
}

TEST_P(ModerationTest, RunsJudgedWhileTheirPlayerIsHiddenStayOutOfTheCounts) {
  const std::int64_t p = NewPlayer("late").first;
  // The last argument leaves the run unjudged, so the hide meets a run that has no verdict yet.
  const std::int64_t before = AddRun(p, 300, 1000, true, "", false);  // pending
  ASSERT_EQ(Do("hide-player", p).outcome, ModerationResult::kDone);
  EXPECT_EQ(storage_->Run(before)->state, "hidden");
  // Submitted and judged while hidden: hidden with its verdict, not counted.
  const std::int64_t during = AddRun(p, 400, 2000);
  EXPECT_EQ(storage_->Run(during)->state, "hidden");
  EXPECT_TRUE(storage_->Scores(rules_, 10, 0).empty());
  ExpectCountsExact();
  ASSERT_EQ(Do("unhide-player", p).outcome, ModerationResult::kDone);
  // Unhiding gives each run the state it had underneath: the first is still waiting, the second
  // already has its verdict and enters the counts now.
  EXPECT_EQ(storage_->Run(before)->state, "pending");
  EXPECT_EQ(storage_->Run(during)->state, "verified");
  EXPECT_EQ(storage_->Run(during)->rank, 1);
  // The run can be claimed and judged as usual once its player is shown again. Its 300 comes below
  // the 400, hence rank 2.
  Judge(before, true, 300);
  EXPECT_EQ(storage_->Run(before)->rank, 2);
  ExpectCountsExact();
}

TEST_P(ModerationTest, ExportHoldsThePlayersDataAndDeleteLeavesOnlyTheAudit) {
  const auto [p, token] = NewPlayer("exported");
  const std::int64_t other = NewPlayer("other").first;
  // The scores are chosen around the other player's 700: 900 and 800 lie above it, and the
  // rejected run never counts. Hiding the 800 leaves one run above, so the 700 is second.
  const std::int64_t flagged = AddRun(p, 900, 5000, true, "short_holds,perfect_timing");
  const std::int64_t rejected = AddRun(p, 100, 6000, false);
  const std::int64_t hidden = AddRun(p, 800, 7000);
  const std::int64_t below = AddRun(other, 700, 8000);
  ASSERT_EQ(Do("hide-run", hidden).outcome, ModerationResult::kDone);
  ASSERT_EQ(Do("rename", p, "Exported" + std::to_string(rules_)).outcome, ModerationResult::kDone);
  EXPECT_EQ(storage_->Run(below)->rank, 2);

  // The list may hold other runs too, so the loop skips them, and this flag makes sure that the
  // wanted one was met at all.
  bool listed = false;
  for (const FlaggedRun& run : FlaggedRuns(*storage_)) {
    if (run.id != flagged) continue;
    listed = true;
    EXPECT_EQ(run.player, p);
    EXPECT_EQ(run.score, 900);
    EXPECT_EQ(run.flags, "short_holds,perfect_timing");
    EXPECT_EQ(run.receivedMs, 5000);
  }
  EXPECT_TRUE(listed);

  // The export is itself an audited action: its reason turns up in the audit lines checked at the
  // end.
  const std::optional<json> data = ExportPlayer(*storage_, p, "asked by the player", kNowMs);
  ASSERT_TRUE(data);
  EXPECT_EQ((*data)["player"], p);
  EXPECT_EQ((*data)["name"], "Exported" + std::to_string(rules_));
  EXPECT_EQ((*data)["createdMs"], kNowMs);
  // Rejected and hidden runs count as sent, and the list below holds them in the order they were
  // sent.
  EXPECT_EQ((*data)["runsSent"], 3);
  const json& runs = (*data)["runs"];
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]["run"], flagged);
  EXPECT_EQ(runs[0]["state"], "verified");
  EXPECT_EQ(runs[0]["score"], 900);
  EXPECT_EQ(runs[0]["flags"], "short_holds,perfect_timing");
  EXPECT_EQ(runs[0]["play"]["presses"], 40);
  EXPECT_EQ(runs[0]["replay"], "replay of 900");
  EXPECT_EQ(runs[0]["receivedMs"], 5000);
  EXPECT_EQ(runs[1]["state"], "rejected");
  EXPECT_EQ(runs[1]["reason"], "score");
  EXPECT_EQ(runs[2]["state"], "verified");  // what it was; hidden besides
  EXPECT_EQ(runs[2]["hidden"], true);
  EXPECT_EQ(runs[1]["hidden"], false);
  // The export's own line is not in the data it returns, though the audit has it afterwards.
  ASSERT_EQ((*data)["audit"].size(), 1u);  // the rename (the run's hide is the run's)
  EXPECT_EQ((*data)["audit"][0]["action"], "rename");
  EXPECT_NE((*data)["audit"][0]["detail"].get<std::string>().find("Exported"), std::string::npos);
  // An unknown player gives no data rather than an empty document.
  EXPECT_FALSE(ExportPlayer(*storage_, 999999999, "", kNowMs).has_value());

  const ModerationResult gone = Do("delete", p);
  ASSERT_EQ(gone.outcome, ModerationResult::kDone) << gone.message;
  for (const std::int64_t run : {flagged, rejected, hidden}) {
    EXPECT_FALSE(storage_->Run(run));
    EXPECT_FALSE(storage_->RunReplay(run));
  }
  EXPECT_FALSE(storage_->Player(rules_, p, 10, 1LL << 62));
  // The token's hash must go with the player, or the token would still lead to a deleted account.
  EXPECT_FALSE(storage_->PlayerByTokenHash(HashToken(token)));
  EXPECT_FALSE(ExportPlayer(*storage_, p, "", kNowMs).has_value());
  // The table closes up: the other player's run moves up.
  EXPECT_EQ(storage_->Run(below)->rank, 1);
  ExpectCountsExact();
  // The audit keeps what was done and why, and no longer what they were called.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const AuditRow& row : AuditRows(*storage_)) {
    if (row.target != "player " + std::to_string(p)) continue;
    lines.emplace_back(row.action, row.reason);
    // The rename's detail did hold the new name, as the export showed, so the deletion has to
    // clear it from lines already written.
    EXPECT_EQ(row.detail.find("Exported"), std::string::npos) << row.action;
  }
  // Just one export is listed: the attempt made after the deletion found no player and left no
  // line.
  const std::vector<std::pair<std::string, std::string>> want = {{"rename", "because rename"},
                                                                 {"export", "asked by the player"},
                                                                 {"delete", "because delete"}};
  EXPECT_EQ(lines, want);
  // The name is free again.
  EXPECT_EQ(Do("rename", other, "Exported" + std::to_string(rules_)).outcome,
            ModerationResult::kDone);
}

TEST_P(ModerationTest, TheApiAndPagesSayWhatIsHiddenAndRefuseABannedToken) {
  const auto [p, token] = NewPlayer("shown");
  // The score is an unusual number so that it can be searched for in the answers: a hidden run's
  // reply must not contain 613.
  const std::int64_t run = AddRun(p, 613, 4000);
  // The server opens the same database as storage_, so actions done directly through storage_ must
  // show in its very next answers.
  LiveServer server(where_, LiveServer::Unjudged());
  const std::string runPath = "/api/v1/runs/" + std::to_string(run);
  const std::string name = "shown" + std::to_string(rules_);

  // Before: the run, its page and replay, the player and their page.
  EXPECT_EQ(server.Get(runPath).body.value("rank", 0), 1);
  EXPECT_EQ(server.Get(runPath + "/replay").status, 200);
  EXPECT_EQ(server.Get("/api/v1/players/" + std::to_string(p)).body.value("name", ""), name);
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", token).status, 201);

  struct Answer {
    std::string path;
    int status;
    bool showsName;  // the player's name is on it
  };
  // The name is checked both ways: it must be there when showsName is set and absent when it is
  // not. Replies with status 410 must also say who hid the content and must not give away the
  // score.
  const auto expect = [&](const std::string& step, const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
      const Reply reply = server.Get(a.path);
      EXPECT_EQ(reply.status, a.status) << step << ": " << a.path << " " << reply.text;
      EXPECT_EQ(reply.text.find(name) != std::string::npos, a.showsName) << step << ": " << a.path;
      if (a.status == 410) {
        EXPECT_NE(reply.text.find("hidden by the moderators"), std::string::npos) << a.path;
        EXPECT_EQ(reply.text.find("613"), std::string::npos) << a.path;
      }
    }
  };
  const std::string page = "/runs/" + std::to_string(run);
  const std::string player = "/api/v1/players/" + std::to_string(p);
  const std::string playerPage = "/players/" + std::to_string(p);
  ASSERT_EQ(Do("hide-run", run).outcome, ModerationResult::kDone);
  // Hiding one run closes that run's pages only; the player's own pages still answer and still
  // carry the name.
  expect("run hidden", {{runPath, 410, false},
                        {runPath + "/replay", 410, false},
                        {page, 410, false},
                        {player, 200, true},
                        {playerPage, 200, true}});
  // The player's list still mentions the hidden run, but the entry is compared whole, so nothing
  // beyond its id and state may be in it.
  EXPECT_EQ(server.Get(player).body["recent"][0], (json{{"run", run}, {"state", "hidden"}}));
  ASSERT_EQ(Do("unhide-run", run).outcome, ModerationResult::kDone);
  ASSERT_EQ(Do("hide-player", p).outcome, ModerationResult::kDone);
  // Here the run was unhidden first, so its 410 comes from the player's hide alone.
  expect(
      "player hidden",
      {{runPath, 410, false}, {page, 410, false}, {player, 410, false}, {playerPage, 410, false}});
  ASSERT_EQ(Do("unhide-player", p).outcome, ModerationResult::kDone);
  expect("shown again", {{runPath, 200, true}, {page, 200, true}, {playerPage, 200, true}});
  EXPECT_EQ(server.Get(runPath).body.value("rank", 0), 1);

  // A banned player's token: 403 for tickets and runs; back after unban; a
  // revoked token is unknown.
  const std::string body = json{{"ticket", 1}, {"round", 1}, {"score", 1}, {"replay", "x"}}.dump();
  ASSERT_EQ(Do("ban", p).outcome, ModerationResult::kDone);
  const Reply refused = server.Post("/api/v1/tickets", "{}", token);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body.value("error", ""), "this player is banned");
  EXPECT_EQ(server.Post("/api/v1/runs", body, token).status, 403);
  // A token nobody has gets 401, which sets it apart from the 403 of a known but banned player.
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", NewToken()).status, 401);
  ASSERT_EQ(Do("unban", p).outcome, ModerationResult::kDone);
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", token).status, 201);
  // The ban is lifted only after the token is revoked. With the ban gone, the 401 below can come
  // only from the revoked token, and it shows that unbanning doesn't bring the token back.
  ASSERT_EQ(Do("ban", p).outcome, ModerationResult::kDone);
  ASSERT_EQ(Do("revoke", p).outcome, ModerationResult::kDone);
  ASSERT_EQ(Do("unban", p).outcome, ModerationResult::kDone);
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", token).status, 401);
  EXPECT_EQ(server.Post("/api/v1/runs", body, token).status, 401);
}

// The last argument names each instance after its backend, so test names end in "/sqlite" or
// "/postgres" instead of a number.
INSTANTIATE_TEST_SUITE_P(Backend, ModerationTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace hb::server
