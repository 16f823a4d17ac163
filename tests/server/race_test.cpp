// Racing a run, through the live server on a real SQLite file: a raced
// ticket is an everyday ticket on the seed of the run it names (the
// player's best, the table's first, or a run by its id), with that run and
// its replay; a run that is unknown, hidden, not verified or of other rules
// is refused with a status and a line that say why, as is a body that
// names no run.
#include <gtest/gtest.h>

#include <string>

#include "server/moderation.h"
#include "server/pages.h"
#include "server_fixture.h"

namespace hb::server {
namespace {

class RaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test gives the verdicts itself.
    server_ =
        std::make_unique<LiveServer>(scratch_.Path() + "/scores.sqlite", LiveServer::Unjudged());
  }

  static std::string ReplayOf(std::uint32_t seed) {
    return "hatakebuster-replay 3\nrules " + std::to_string(kRulesVersion) + "\nseed " +
           std::to_string(seed) + "\n0 check 0000000000000001\nend 10\n";
  }

  // A run of `player` on `seed`, judged as `state` says (or left pending),
  // by the rules `rules`.
  std::int64_t Run(std::int64_t player, std::uint32_t seed, std::int32_t score,
                   const std::string& state = "verified", std::int32_t rules = kRulesVersion) {
    Storage& storage = server_->storage();
    const std::int64_t now = 1'800'000'000'000 + ++runs_ * 1000;
    const std::int64_t ticket = storage.CreateTicket(player, seed, now - 1000);
    const std::int64_t id =
        storage.SubmitRun(NewRun{player, ticket, 1, score, ReplayOf(seed), now}).first;
    if (state == "pending") return id;
    EXPECT_EQ(storage.ClaimRun("test", now, 60000)->id, id);
    Verdict verdict;
    verdict.verified = state == "verified";
    verdict.reason = verdict.verified ? "" : "score";
    verdict.score = verdict.verified ? score : 0;
    verdict.rules = rules;
    EXPECT_TRUE(storage.FinishRun(id, "test", verdict, now + 1));
    return id;
  }

  Reply Race(const json& race, const std::string& token) {
    return server_->Post("/api/v1/tickets", json{{"race", race}}.dump(), token);
  }

  testing::ScratchDir scratch_;
  std::unique_ptr<LiveServer> server_;
  int runs_ = 0;
};

TEST_F(RaceTest, ARacedTicketHasTheRacedRunsSeedAndReplay) {
  const std::string leader = server_->Register("葉");
  const std::string racer = server_->Register("芋");
  const std::int64_t top = Run(1, 111, 900);
  const std::int64_t second = Run(1, 222, 500);
  const std::int64_t mine = Run(2, 333, 300);
  Run(2, 444, 100);
  const struct {
    const char* what;
    json race;
    std::int64_t run;
    std::uint32_t seed;
    std::int64_t rank;
  } cases[] = {
      {"the leader", "leader", top, 111, 1},
      {"the player's best", "best", mine, 333, 3},
      {"a run by its number", second, second, 222, 2},
      {"a run by its number as text", std::to_string(second), second, 222, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = Race(c.race, racer);
    ASSERT_EQ(reply.status, 201) << reply.text;
    EXPECT_EQ(reply.body.value("seed", 0u), c.seed);
    const json& run = reply.body.at("race");
    EXPECT_EQ(run.value("run", std::int64_t{0}), c.run);
    EXPECT_EQ(run.value("rank", std::int64_t{0}), c.rank);
    EXPECT_EQ(run.value("replay", ""), ReplayOf(c.seed));
    // The ticket is the player's own, on that seed.
    const std::optional<TicketRow> ticket =
        server_->storage().Ticket(reply.body.value("ticket", std::int64_t{0}));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->player, 2);
    EXPECT_EQ(ticket->seed, c.seed);
    EXPECT_FALSE(ticket->daily);
  }
  // The leader's own best is the leader.
  const Reply best = Race("best", leader);
  ASSERT_EQ(best.status, 201) << best.text;
  EXPECT_EQ(best.body.at("race").value("run", std::int64_t{0}), top);
}

TEST_F(RaceTest, ARunThatCannotBeRacedIsRefusedSayingWhy) {
  const std::string token = server_->Register("芋");
  const std::string nobody = server_->Register("空");
  const std::int64_t rejected = Run(1, 2, 100, "rejected");
  const std::int64_t other = Run(1, 3, 100, "verified", kRulesVersion + 1);
  const std::int64_t hidden = Run(1, 4, 100);
  ASSERT_EQ(Moderate(server_->storage(), {"hide-run", hidden, "", "test"}, 1).outcome,
            ModerationResult::kDone);
  // Left pending last: the runs before it are claimed and judged first.
  const std::int64_t pending = Run(1, 1, 100, "pending");
  const struct {
    const char* what;
    std::string body;
    const std::string* token;
    int status;
    const char* error;
  } cases[] = {
      {"no best yet", R"({"race":"best"})", &nobody, 404, "you have no verified run to race"},
      {"an unknown run", R"({"race":999})", &token, 404, "no such run"},
      {"a pending run", json{{"race", pending}}.dump(), &token, 409,
       "only a verified run can be raced"},
      {"a rejected run", json{{"race", rejected}}.dump(), &token, 409,
       "only a verified run can be raced"},
      {"another rules' run", json{{"race", other}}.dump(), &token, 409,
       "that run was played by other rules"},
      {"a hidden run", json{{"race", hidden}}.dump(), &token, 410, "hidden by the moderators"},
      {"a word", R"({"race":"first"})", &token, 400,
       "\"race\" must be \"best\", \"leader\" or a run's id"},
      {"a run of 0", R"({"race":0})", &token, 400,
       "\"race\" must be \"best\", \"leader\" or a run's id"},
      {"a negative run", R"({"race":"-4"})", &token, 400,
       "\"race\" must be \"best\", \"leader\" or a run's id"},
      {"a fraction", R"({"race":1.5})", &token, 400,
       "\"race\" must be \"best\", \"leader\" or a run's id"},
      {"a list", R"({"race":[1]})", &token, 400,
       "\"race\" must be \"best\", \"leader\" or a run's id"},
      {"a daily race", R"({"race":"leader","daily":true})", &token, 400,
       "a daily ticket races no run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = server_->Post("/api/v1/tickets", c.body, *c.token);
    EXPECT_EQ(reply.status, c.status) << reply.text;
    EXPECT_EQ(reply.body.value("error", ""), c.error);
  }
  // Without a token nothing is raced; an empty table has no leader.
  EXPECT_EQ(server_->Post("/api/v1/tickets", R"({"race":"leader"})").status, 401);
}

// A run's page links to racing it in the browser's game exactly when the
// run could be raced there and the game is served.
TEST_F(RaceTest, ARunsPageOffersARaceOnlyOfARunThatCanBeRaced) {
  server_->Register("芋");
  const std::int64_t verified = Run(1, 5, 300);
  const std::int64_t rejected = Run(1, 6, 100, "rejected");
  const std::int64_t other = Run(1, 7, 100, "verified", kRulesVersion + 1);
  const std::int64_t pending = Run(1, 8, 100, "pending");
  const struct {
    std::int64_t run;
    bool withWeb;
    bool offered;
  } cases[] = {
      {verified, true, true}, {verified, false, false}, {rejected, true, false},
      {other, true, false},   {pending, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("run " + std::to_string(c.run) + (c.withWeb ? " with the game" : ""));
    const std::optional<RunRow> run = server_->storage().Run(c.run);
    ASSERT_TRUE(run);
    const std::string page = RunPage(*run, c.withWeb);
    const std::string link =
        "<a class=\"race\" id=\"race-run\" href=\"/web/?race=" + std::to_string(c.run) +
        "\">race this run</a>";
    EXPECT_EQ(page.find(link) != std::string::npos, c.offered);
    EXPECT_EQ(page.find("race-run") != std::string::npos, c.offered);
  }
}

TEST_F(RaceTest, AnEmptyTableHasNoLeaderToRace) {
  const std::string token = server_->Register("芋");
  const Reply reply = Race("leader", token);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body.value("error", ""), "the table has no run to race");
}

}  // namespace
}  // namespace hb::server
