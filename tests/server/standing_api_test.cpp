// Where players stand, through the live server on a real SQLite file: the
// player's data, the rows about a run, pages before and after a place, and
// every parameter checked with a 400 that names it (a 404 that says why for
// a run not in the table); the pages of the same with names as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server_fixture.h"

namespace hb::server {
namespace {

// Checks the score table, the player data and their HTML pages against runs whose scores, times
// and states the test chooses. Players are registered over HTTP, but runs and their verdicts are
// written straight into the server's storage, which needs a server without workers so that nothing
// else claims them. The tests then read everything back through HTTP, as JSON and as pages. Each
// test gets its own fixture, so its server, scratch folder and player count start anew.
class StandingApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test gives the verdicts itself.
    server_ =
        std::make_unique<LiveServer>(scratch_.Path() + "/scores.sqlite", LiveServer::Unjudged());
  }

  // The id is not taken from the registration but counted: the first player is expected to be 1,
  // the next 2, and the name read back confirms it. Every player in a test must therefore be made
  // here; a direct Register call would put the count one behind.
  std::int64_t Player(const std::string& name) {
    server_->Register(name);
    const Reply table = server_->Get("/api/v1/players/" + std::to_string(++players_));
    EXPECT_EQ(table.body.value("name", ""), name);
    return players_;
  }

  // A run of `player` received at `receivedMs`: verified at `score`,
  // rejected, or left pending.
  std::int64_t Run(std::int64_t player, std::int32_t score, std::int64_t receivedMs,
                   const std::string& state = "verified") {
    Storage& storage = server_->storage();
    // The ticket is dated one second before the run arrives: a run received at 5000 has a ticket
    // from 4000.
    const std::int64_t ticket = storage.CreateTicket(player, 1, receivedMs - 1000);
    const std::int64_t id =
        storage.SubmitRun(NewRun{player, ticket, 1, score, "replay", receivedMs}).first;
    if (state == "pending") return id;
    // The claim names no run, so storage picks one, and it must be the run just submitted. A
    // pending run left from earlier could be handed out instead, so tests create pending runs
    // last.
    EXPECT_EQ(storage.ClaimRun("test", receivedMs, 60000)->id, id);
    Verdict verdict;
    // Any state other than "verified" and "pending" ends up here as a rejection, with the reason
    // "score" and a score of 0 in place of the submitted one.
    verdict.verified = state == "verified";
    verdict.reason = verdict.verified ? "" : "score";
    verdict.score = verdict.verified ? score : 0;
    verdict.maxCombo = 7;
    verdict.hitRate = 55;
    verdict.rules = kRulesVersion;
    // Finished under the same name that claimed it, and 1 ms after receipt, well inside the 60000
    // ms given to the claim.
    EXPECT_TRUE(storage.FinishRun(id, "test", verdict, receivedMs + 1));
    return id;
  }

  // Keeps the order of the rows. A row without a run id becomes 0, so it shows as a mismatch in
  // the comparison instead of throwing.
  std::vector<std::int64_t> RunsOf(const json& scores) {
    std::vector<std::int64_t> ids;
    for (const json& row : scores) ids.push_back(row.value("run", std::int64_t{0}));
    return ids;
  }

  // Declared before the server so that it is destroyed after it: the server stops and closes its
  // database while the folder is still there.
  testing::ScratchDir scratch_;
  std::unique_ptr<LiveServer> server_;
  std::int64_t players_ = 0;
};

TEST_F(StandingApiTest, EveryParameterIsCheckedWithAReason) {
  const std::int64_t player = Player("checked");
  const std::int64_t verified = Run(player, 100, 5000);
  const std::int64_t rejected = Run(player, 100, 6000, "rejected");
  // One run of each state, the pending one last so that it cannot be claimed in place of another.
  const std::int64_t pending = Run(player, 100, 7000, "pending");
  const std::string p = "/api/v1/players/" + std::to_string(player);
  struct Case {
    std::string path;
    int status;
    // An empty text is found in any string, so such a row checks little more than the status.
    const char* says;  // a part of the error
  };
  // Some rows are less plain than they look. The 19-digit offset still fits in 64 bits, so it is
  // refused by a lower bound, not by overflow. An offset of 0 counts as given when joined with
  // `after`, though it asks for the start of the table. A run that is in the table does not excuse
  // a bad limit beside it.
  const Case cases[] = {
      {"/api/v1/scores?limit=0", 400, "limit is a whole number from 1 to 100"},
      {"/api/v1/scores?limit=101", 400, "limit"},
      {"/api/v1/scores?limit=-1", 400, "limit"},
      {"/api/v1/scores?limit=1e3", 400, "limit"},
      {"/api/v1/scores?limit=", 400, "limit"},
      {"/api/v1/scores?offset=-5", 400, "offset is a whole number"},
      {"/api/v1/scores?offset=1234567890123456789", 400, "offset"},
      {"/api/v1/scores?after=1.2", 400, "after is a page's \"next\""},
      {"/api/v1/scores?after=1.2.3.4", 400, "after"},
      {"/api/v1/scores?after=%3Cb%3E", 400, "after"},
      {"/api/v1/scores?before=a.b.c", 400, "before is a page's \"previous\""},
      {"/api/v1/scores?before=", 400, "before"},
      {"/api/v1/scores?around=x", 400, "around is a run's id"},
      {"/api/v1/scores?around=-1", 400, "around"},
      {"/api/v1/scores?around=1&offset=2", 400, "at most one of offset, after, before and around"},
      {"/api/v1/scores?after=1.2.3&before=1.2.3", 400, "at most one"},
      {"/api/v1/scores?offset=0&after=1.2.3", 400, "at most one"},
      {"/api/v1/scores?around=999999", 404, "no such run"},
      {"/api/v1/scores?around=" + std::to_string(rejected), 404,
       "not in the table: it is rejected"},
      {"/api/v1/scores?around=" + std::to_string(pending), 404, "not in the table: it is pending"},
      {"/api/v1/scores?around=" + std::to_string(verified) + "&limit=0", 400, "limit"},
      {p + "?limit=0", 400, "limit"},
      {p + "?limit=1000", 400, "limit"},
      {p + "?before=0", 400, "before is a run's id"},
      {p + "?before=x", 400, "before"},
      {"/api/v1/players/999999", 404, "no such player"},
      {"/api/v1/players/x", 404, ""},
  };
  for (const Case& c : cases) {
    const Reply reply = server_->Get(c.path);
    EXPECT_EQ(reply.status, c.status) << c.path << ": " << reply.text;
    EXPECT_NE(reply.body.value("error", "").find(c.says), std::string::npos)
        << c.path << ": " << reply.text;
  }
  // The pages say the same, as pages.
  const std::pair<std::string, int> pages[] = {
      {"/?limit=0", 400},
      {"/?after=1.2", 400},
      {"/?around=x", 400},
      {"/?around=999999", 404},
      {"/players/999999", 404},
      {"/players/" + std::to_string(player) + "?before=x", 400},
      {"/?before=1.2.3&after=1.2.3", 400},
  };
  for (const auto& [path, status] : pages) {
    const Reply reply = server_->Get(path);
    EXPECT_EQ(reply.status, status) << path;
    // An error must still come as an HTML page, not as the JSON the API gives for the same
    // mistake.
    EXPECT_NE(reply.text.find("<!DOCTYPE html>"), std::string::npos) << path;
  }
  EXPECT_NE(server_->Get("/?limit=0").text.find("limit is a whole number from 1 to 100"),
            std::string::npos);
}

TEST_F(StandingApiTest, APlayerTheirRankAndTheRowsAboutARun) {
  // The name holds all five characters that HTML needs escaped: < > & and both quotes. The page
  // checks at the end rely on it.
  const std::int64_t me = Player("<b>me</b>&\"co\"'");
  const std::int64_t other = Player("他の人");
  // The table: 300, 200 (mine, then its tie received later), 200, 100, 50.
  const std::int64_t top = Run(other, 300, 1000);
  const std::int64_t mine = Run(me, 200, 2000);
  // Same score as `mine` but received 1000 ms later, so it ranks one place lower, not equal.
  const std::int64_t tie = Run(other, 200, 3000);
  const std::int64_t low = Run(me, 100, 4000);
  // Its 999 would lead the table if rejected runs were ranked. It counts among the player's three
  // runs and appears in the recent list, but not as the best.
  Run(me, 999, 4500, "rejected");
  const std::int64_t last = Run(other, 50, 5000);

  // Three runs at two a page, newest first: the rejected one and `low` here, then `mine` alone on
  // the older page.
  const Reply player = server_->Get("/api/v1/players/" + std::to_string(me) + "?limit=2");
  ASSERT_EQ(player.status, 200) << player.text;
  EXPECT_EQ(player.body["name"], "<b>me</b>&\"co\"'");
  EXPECT_EQ(player.body["runs"], 3);
  EXPECT_EQ(player.body["best"]["run"], mine);
  EXPECT_EQ(player.body["best"]["rank"], 2);
  EXPECT_EQ(player.body["best"]["score"], 200);
  ASSERT_EQ(player.body["recent"].size(), 2u);
  EXPECT_EQ(player.body["recent"][0]["state"], "rejected");
  EXPECT_EQ(player.body["recent"][1]["run"], low);
  // `next` is a bare run id here, so dump() can go straight into the address. The table's `next`
  // is a string, which dump() would wrap in quotes, so it is read with get further down.
  const Reply older = server_->Get("/api/v1/players/" + std::to_string(me) +
                                   "?limit=2&before=" + player.body["next"].dump());
  ASSERT_EQ(older.body["recent"].size(), 1u);
  EXPECT_EQ(older.body["recent"][0]["run"], mine);
  EXPECT_TRUE(older.body["next"].is_null());

  const std::vector<std::int64_t> order{top, mine, tie, low, last};
  struct Around {
    std::int64_t run;
    int limit;
    std::int64_t rank;
    std::vector<std::int64_t> rows;
  };
  // The window keeps its size at either end by taking rows from the other side: `last` with a
  // limit of 3 shows ranks 3 to 5. Only a limit larger than the table gives fewer rows than asked.
  const Around cases[] = {
      {top, 3, 1, {top, mine, tie}},   // the top: the rows below it
      {tie, 3, 3, {mine, tie, low}},   // the middle: one above, one below
      {last, 3, 5, {tie, low, last}},  // the bottom: the rows above it
      {mine, 1, 2, {mine}},           {mine, 100, 2, {top, mine, tie, low, last}},
  };
  for (const Around& c : cases) {
    const Reply around = server_->Get("/api/v1/scores?around=" + std::to_string(c.run) +
                                      "&limit=" + std::to_string(c.limit));
    ASSERT_EQ(around.status, 200) << around.text;
    EXPECT_EQ(around.body["rank"], c.rank) << c.run;
    EXPECT_EQ(RunsOf(around.body["scores"]), c.rows) << c.run;
    for (const json& row : around.body["scores"]) {
      const auto at = std::find(order.begin(), order.end(), row.value("run", std::int64_t{0}));
      // The expected rank is the place in `order` plus one: `low` is at index 3, so rank 4. The
      // two tied runs thus have ranks 2 and 3.
      EXPECT_EQ(row["rank"], at - order.begin() + 1) << c.run;
    }
  }

  // Pages of two: forward by next, back by previous, every row once.
  std::vector<std::int64_t> forward, back;
  Reply page = server_->Get("/api/v1/scores?limit=2");
  EXPECT_TRUE(page.body["previous"].is_null());
  // Five rows come as two, two and one. The bound of 10 turns a cursor that never moves on into a
  // failed comparison instead of an endless loop.
  for (int i = 0; i < 10 && !page.body["scores"].empty(); ++i) {
    for (const std::int64_t id : RunsOf(page.body["scores"])) forward.push_back(id);
    if (page.body["next"].is_null()) break;
    page = server_->Get("/api/v1/scores?limit=2&after=" + page.body["next"].get<std::string>());
  }
  EXPECT_EQ(forward, (std::vector<std::int64_t>{top, mine, tie, low, last}));
  // After the last row: an empty page.
  page = server_->Get("/api/v1/scores?limit=2&after=50.5000." + std::to_string(last));
  EXPECT_TRUE(page.body["scores"].empty());
  // From below the last row, back to the top.
  page = server_->Get("/api/v1/scores?limit=2&before=50.5000.999999");
  for (int i = 0; i < 10 && !page.body["scores"].empty(); ++i) {
    const std::vector<std::int64_t> ids = RunsOf(page.body["scores"]);
    // Pages arrive from the bottom up while the rows inside each stay in table order, so each page
    // goes in front of those already gathered.
    back.insert(back.begin(), ids.begin(), ids.end());
    if (page.body["previous"].is_null()) break;
    page =
        server_->Get("/api/v1/scores?limit=2&before=" + page.body["previous"].get<std::string>());
  }
  EXPECT_EQ(back, forward);

  // The pages: the name as text everywhere, the player's best and rank.
  for (const std::string& path :
       {std::string("/"), "/players/" + std::to_string(me), "/runs/" + std::to_string(mine),
        "/?around=" + std::to_string(mine)}) {
    const Reply reply = server_->Get(path);
    EXPECT_EQ(reply.status, 200) << path;
    // Both checks are needed: the absence of the raw tag alone would also pass on a page that left
    // the name out.
    EXPECT_EQ(reply.text.find("<b>me"), std::string::npos) << path;
    EXPECT_NE(reply.text.find("&lt;b&gt;me&lt;/b&gt;&amp;&quot;co&quot;&#39;"), std::string::npos)
        << path;
  }
  const std::string playerPage = server_->Get("/players/" + std::to_string(me)).text;
  // Rank 2 among the five verified runs; the rejected one is not in the total.
  EXPECT_NE(playerPage.find("2 of 5"), std::string::npos);
  EXPECT_NE(playerPage.find("rejected"), std::string::npos);
  // The row asked for is the one marked, though `mine` has the same score.
  EXPECT_NE(server_->Get("/?around=" + std::to_string(tie))
                .text.find("<tr id=\"run-" + std::to_string(tie) + "\" class=\"here\">"),
            std::string::npos);
}

}  // namespace
}  // namespace hb::server
