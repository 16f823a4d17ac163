// The daily challenge: its days and seeds as pure functions, its table on
// each backend, and the real server's daily tickets, runs and API across
// the edges of a day.
#include "server/daily.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "server/moderation.h"
#include "server/verdict.h"
#include "server_fixture.h"
#include "support/recorded_session.h"
#include "support/scratch_dir.h"
#include "test_backend.h"

namespace hb::server {
namespace {

// 2026-12-20, a Sunday.
constexpr std::int64_t kDay = 20807;

// The table ties day numbers to text both ways: day 0 is 1970-01-01, 59 is 1 March 1970 (31 + 28
// days, no leap day), 11016 falls on a leap day, and 2932896 is the last date that four digits of
// year can write.
TEST(DailyDays, AreWrittenAndReadAsUtcDates) {
  const struct {
    std::int64_t day;
    const char* text;
  } dates[] = {{0, "1970-01-01"},    {59, "1970-03-01"},        {11016, "2000-02-29"},
               {kDay, "2026-12-20"}, {kDay + 12, "2027-01-01"}, {2932896, "9999-12-31"}};
  for (const auto& d : dates) {
    EXPECT_EQ(DayText(d.day), d.text);
    EXPECT_EQ(ParseDay(d.text), d.day) << d.text;
  }
  // A text has to be exactly ten characters and name a real date. Among these are a missing and an
  // extra digit, months 00 and 13, 29 February of a common year, a sign or space in place of a
  // digit, and real dates before day 0, which DayOf can number but ParseDay refuses.
  for (const char* bad : {"", "2026-12-2", "2026-12-200", "2026/12/20", "2026-13-01", "2026-00-10",
                          "2026-02-29", "2026-04-31", "1969-12-31", "+026-12-20", "2026-12-2x",
                          " 2026-12-20", "2026-12-20 ", "0000-01-01"}) {
    EXPECT_FALSE(ParseDay(bad).has_value()) << bad;
  }
  // A day is [start, end) of the server's clock, before 1970 as after.
  const struct {
    std::int64_t ms, day;
  } moments[] = {{0, 0}, {kDayMs - 1, 0}, {kDayMs, 1}, {-1, -1}, {-kDayMs, -1}, {-kDayMs - 1, -2}};
  // Division has to round down and not towards zero: -1 ms belongs to day -1, where plain integer
  // division would give 0, and -kDayMs - 1 belongs to -2.
  for (const auto& m : moments) EXPECT_EQ(DayOf(m.ms), m.day) << m.ms;
  // The end of a day is the first millisecond of the next one, so a moment equal to DayEndMs(kDay)
  // is already day kDay + 1.
  EXPECT_EQ(DayEndMs(kDay), (kDay + 1) * kDayMs);
}

// A seed has to be repeatable, as every ticket of a day must carry the same one, and has to change
// with either input. The inputs are fixed, so the outcome is the same on each run of the test.
TEST(DailySeeds, ComeFromTheSecretAndTheDay) {
  std::set<std::uint32_t> seeds;
  for (std::int64_t day = kDay; day < kDay + 100; ++day) {
    EXPECT_EQ(DailySeed("secret", day), DailySeed("secret", day));
    seeds.insert(DailySeed("secret", day));
    seeds.insert(DailySeed("another secret", day));
  }
  // 100 days under two secrets make 200 seeds; one seed shared by two days, or by the two secrets
  // on any days, would leave the set smaller.
  EXPECT_EQ(seeds.size(), 200u);
}

// The count starts at today if it was played, else at yesterday, and ends at the first gap. With
// kDay, kDay - 1 and kDay - 3 played, it takes two days and stops at the missing kDay - 2, however
// many older days follow.
TEST(DailyStreaks, CountTheDaysInARowUpToToday) {
  const struct {
    std::vector<std::int64_t> played;
    std::int64_t streak;
  } cases[] = {
      {{}, 0},
      {{kDay}, 1},
      {{kDay - 1}, 1},  // today is not over: yesterday's streak still stands
      {{kDay - 2}, 0},
      {{kDay, kDay - 1, kDay - 2}, 3},
      {{kDay - 2, kDay, kDay - 1, kDay - 1}, 3},  // any order, days played twice
      {{kDay, kDay - 1, kDay - 3, kDay - 4, kDay - 5}, 2},
      {{kDay - 1, kDay - 2, kDay - 4}, 2},
      {{kDay + 1, kDay}, 1},  // a day after today (a clock moved back) is not counted
      {{kDay - 3, kDay - 4}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DailyStreak(c.played, kDay), c.streak) << ::testing::PrintToString(c.played);
  }
}

// Judges one recorded session at moments around the deadline. The deadline itself is still in time
// and one millisecond later is not, and the same late run on an everyday ticket passes, so the
// refusal comes from the ticket's day and not from the replay.
TEST(DailyVerdict, ARunOfTheDayArrivesByItsEndAndOneRoundsSlack) {
  const testing::RecordedSession session = testing::RecordSession(77, 2);
  // The slack adds up to 180,666 ms past midnight: 7232 frames at 60 a second are 120,533 ms, a
  // quarter of that is 30,133 ms, and 30,000 ms come on top, with the fractions dropped.
  const std::int64_t deadline = DailyDeadlineMs({}, kDay);
  // One round of 7232 frames, with 25 % and 30 s.
  EXPECT_EQ(deadline - DayEndMs(kDay), 120533 + 30133 + 30000);
  const struct {
    int round;
    std::int64_t receivedMs;
    bool daily;
    const char* reason;
  } cases[] = {
      {1, DayEndMs(kDay) - 1, true, ""},       {2, deadline, true, ""},
      {2, deadline + 1, true, "day over"},     {2, deadline + 1, false, ""},
      {2, deadline + 60000, true, "day over"},
  };
  for (const auto& c : cases) {
    Submission run;
    run.replay = session.text;
    run.round = c.round;
    // Rounds count from 1 and the session's vectors from 0, hence the - 1 here and for the round's
    // end below.
    run.claimedScore = session.scores[c.round - 1];
    // This has to be the seed the session was recorded with, or the replay would not belong to its
    // ticket.
    run.ticketSeed = 77;
    run.receivedMs = c.receivedMs;
    // The ticket is dated back by exactly the play time up to the round's end, so the time between
    // ticket and run fits the replay in each case and the day is the one thing left to decide.
    run.issuedMs = c.receivedMs - PlayMs(session.ends[c.round - 1]);
    // Without this the run has no day, and JudgeRun has no deadline to hold it to.
    if (c.daily) run.dailyDay = kDay;
    const Verdict verdict = JudgeRun(run, {});
    EXPECT_EQ(verdict.reason, c.reason)
        << c.round << " at " << c.receivedMs << ": " << verdict.detail;
  }
}

// The table of a day on each backend (SQLite always; PostgreSQL when
// HB_TEST_POSTGRES_URL names a database, as scripts/test-server.sh runs it).
class DailyStorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    const std::string where = BackendWhere(GetParam(), scratch_.Path(), why);
    // GTEST_SKIP returns from SetUp, so storage_ stays null on a skipped backend; GoogleTest then
    // leaves out the test's body, which would use it.
    if (where.empty()) GTEST_SKIP() << why;
    storage_ = OpenStorage(where);
    // Tables are kept per rules version, so a version of its own keeps a test's tables apart from
    // runs that other tests leave in a shared PostgreSQL database.
    rules_ = OwnRulesVersion();
  }

  // The counter starts again at 0 in each test, so the rules version is in the name to tell the
  // players of different tests apart: with rules 12 the first two are d12-1 and d12-2. When the
  // name is not accepted the result is 0, which is not reported here.
  std::int64_t NewPlayer() {
    const std::string name = "d" + std::to_string(rules_) + "-" + std::to_string(++players_);
    return storage_->CreatePlayer(name, "hash-" + name, 1).value_or(0);
  }

  // A run on a ticket of `day` (none: an everyday ticket), judged.
  std::int64_t AddRun(std::int64_t player, std::optional<std::int64_t> day, std::int32_t score,
                      std::int64_t receivedMs, bool verified = true) {
    // The ticket is issued one second before the run arrives. The day belongs to the ticket and is
    // not passed with the run, so it is checked twice on its way: on the stored ticket and on the
    // claimed submission.
    const std::int64_t ticket =
        day ? storage_->CreateDailyTicket(player, 5, receivedMs - 1000, *day)
            : storage_->CreateTicket(player, 5, receivedMs - 1000);
    EXPECT_EQ(storage_->Ticket(ticket)->daily, day);
    const auto [id, state] =
        storage_->SubmitRun(NewRun{player, ticket, 1, score, "replay", receivedMs});
    EXPECT_EQ(state, "pending");
    const std::optional<ClaimedRun> claimed = storage_->ClaimRun("tester", receivedMs, 60000);
    // ClaimRun is not told which run to take. It can be expected to hand back this one because
    // each call judges its run before returning, so no older pending run is in the queue.
    EXPECT_TRUE(claimed && claimed->id == id);
    if (claimed) {
      EXPECT_EQ(claimed->submission.dailyDay, day);
    }
    Verdict verdict;
    verdict.verified = verified;
    verdict.reason = verified ? "" : "score";
    // A rejected run is finished with score 0, whatever it claimed, and the claimed score stays in
    // the submission.
    verdict.score = verified ? score : 0;
    verdict.rules = rules_;
    EXPECT_TRUE(storage_->FinishRun(id, "tester", verdict, receivedMs + 1));
    return id;
  }

  // Declared before storage_ and so destroyed after it: the storage is closed before the folder
  // that holds its SQLite file goes.
  testing::ScratchDir scratch_;
  std::unique_ptr<Storage> storage_;
  std::int32_t rules_ = 0;
  int players_ = 0;
};

// Builds the expected table in memory from the same runs and compares it with DailyTable. On kDay
// the order is player 0 (900 at t + 20), player 1 (900 at t + 25), player 4 (700) and player 2
// (300); player 3 played on other days and is absent.
TEST_P(DailyStorageTest, EachPlayersBestRanksTiesByTimeReceived) {
  std::vector<std::int64_t> players;
  for (int i = 0; i < 5; ++i) players.push_back(NewPlayer());
  struct Run {
    int player;
    std::optional<std::int64_t> day;
    std::int32_t score;
    std::int64_t receivedMs;
    bool verified;
  };
  const std::int64_t t = kDay * kDayMs;
  const Run runs[] = {
      {0, kDay, 500, t + 10, true},          {0, kDay, 900, t + 20, true},
      {0, kDay, 900, t + 30, true},  // a tie with their own best: the earlier counts
      {1, kDay, 900, t + 25, true},  // ties player 0's best, received later
      {1, kDay, 100, t + 40, true},          {2, kDay, 2000, t + 50, false},         // rejected
      {2, kDay, 300, t + 60, true},          {2, std::nullopt, 5000, t + 70, true},  // everyday
      {3, kDay + 1, 4000, t + kDayMs, true},                                         // tomorrow's
      {3, kDay - 1, 3000, t - 5000, true},                                           // yesterday's
      {4, kDay, 700, t + 80, true},
  };
  // The score is negated so that the smallest key is the best run: (-900, t + 20) sorts before
  // (-900, t + 25), and both before (-700, t + 80). The id settles what score and time leave
  // equal.
  std::map<int, std::tuple<std::int32_t, std::int64_t, std::int64_t>> best;  // -score, time, id
  for (const Run& run : runs) {
    const std::int64_t id =
        AddRun(players[run.player], run.day, run.score, run.receivedMs, run.verified);
    // An everyday run has an empty day, which compares unequal to kDay, so it is passed over here
    // together with the other days' runs.
    if (run.day != kDay || !run.verified) continue;
    const auto key = std::make_tuple(-run.score, run.receivedMs, id);
    if (!best.contains(run.player) || key < best[run.player]) best[run.player] = key;
  }
  std::vector<std::pair<std::tuple<std::int32_t, std::int64_t, std::int64_t>, int>> expected;
  for (const auto& [player, key] : best) expected.emplace_back(key, player);
  std::sort(expected.begin(), expected.end());

  // A limit above the table's size gives all four rows; a limit of 2 has to give the first two
  // with the same ranks.
  for (const std::int64_t limit : {100, 2}) {
    const std::vector<RunRow> table = storage_->DailyTable(rules_, kDay, limit);
    ASSERT_EQ(table.size(), std::min<std::size_t>(expected.size(), limit));
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].rank, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(table[i].player, players[expected[i].second]) << i;
      EXPECT_EQ(table[i].id, std::get<2>(expected[i].first)) << i;
      EXPECT_EQ(table[i].score, -std::get<0>(expected[i].first)) << i;
    }
  }
  // Player 3's run alone makes tomorrow's table. A day without runs and another rules version give
  // an empty table, not an error.
  EXPECT_EQ(storage_->DailyTable(rules_, kDay + 1, 100).size(), 1u);
  EXPECT_TRUE(storage_->DailyTable(rules_, kDay + 2, 100).empty());
  EXPECT_TRUE(storage_->DailyTable(rules_ + 1, kDay, 100).empty());
}

// Four days with a gap: kDay - 2 has no runs, so it must be missing from the winners and must
// break both players' streaks. The rejected 900 and the everyday 9999 would each change a result
// if they were counted.
TEST_P(DailyStorageTest, PastDaysHaveTheirWinnersAndPlayersTheirDays) {
  const std::int64_t a = NewPlayer(), b = NewPlayer();
  const std::int64_t t = kDay * kDayMs;
  AddRun(a, kDay - 3, 100, t - 3 * kDayMs + 5);
  AddRun(b, kDay - 3, 200, t - 3 * kDayMs + 6);
  const std::int64_t winnerBefore = AddRun(a, kDay - 1, 300, t - kDayMs + 5);
  AddRun(b, kDay - 1, 300, t - kDayMs + 6);  // a tie received later
  AddRun(b, kDay - 1, 900, t - kDayMs + 7, false);
  const std::int64_t winnerToday = AddRun(b, kDay, 50, t + 5);
  AddRun(a, std::nullopt, 9999, t + 6);

  // The day given is an exclusive bound: kDay leaves today out, and kDay + 1 below takes it in.
  // Winners come latest day first, so the limit of 1 below yields today's.
  const std::vector<DailyWinner> beforeToday = storage_->DailyWinners(rules_, kDay, 10);
  ASSERT_EQ(beforeToday.size(), 2u);
  EXPECT_EQ(beforeToday[0].day, kDay - 1);
  EXPECT_EQ(beforeToday[0].run.id, winnerBefore);
  EXPECT_EQ(beforeToday[0].run.rank, 1);
  EXPECT_EQ(beforeToday[1].day, kDay - 3);
  EXPECT_EQ(beforeToday[1].run.player, b);
  const std::vector<DailyWinner> withToday = storage_->DailyWinners(rules_, kDay + 1, 1);
  ASSERT_EQ(withToday.size(), 1u);
  EXPECT_EQ(withToday[0].run.id, winnerToday);

  EXPECT_EQ(storage_->DailyDays(a, 10), (std::vector<std::int64_t>{kDay - 1, kDay - 3}));
  EXPECT_EQ(storage_->DailyDays(b, 10), (std::vector<std::int64_t>{kDay, kDay - 1, kDay - 3}));
  EXPECT_EQ(storage_->DailyDays(b, 1), (std::vector<std::int64_t>{kDay}));
  // Player a has kDay - 1 and then a gap, so 1; player b has kDay and kDay - 1, so 2. DailyDays
  // gives the days in the form DailyStreak takes.
  EXPECT_EQ(DailyStreak(storage_->DailyDays(a, 10), kDay), 1);
  EXPECT_EQ(DailyStreak(storage_->DailyDays(b, 10), kDay), 2);

  // One secret for the database, whoever asks first.
  const std::string kept = storage_->DailySecret("first");
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(storage_->DailySecret("second"), kept);
}

// A player's days are their places in each day's table: the best run of
// each day they played and its rank as the table ranks it, latest first,
// over ties, rejected runs, everyday runs and a day of rejected runs only.
// The past days' winners, paged back by day, are every day with a table,
// each once, with its first.
TEST_P(DailyStorageTest, APlayersDaysAreTheirPlacesInEachDaysTable) {
  std::vector<std::int64_t> players;
  for (int i = 0; i < 4; ++i) players.push_back(NewPlayer());
  const std::int64_t t = kDay * kDayMs;
  // The seed is fixed, but C++ leaves open the order in which the arguments of AddRun below draw
  // from it, so compilers may produce different runs. The expected places are therefore read back
  // from DailyTable and not written down.
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    const std::int64_t back = static_cast<std::int64_t>(random() % 6);
    const std::optional<std::int64_t> day =
        i % 9 == 0 ? std::nullopt : std::optional<std::int64_t>(kDay - back);
    AddRun(players[random() % players.size()], day, static_cast<std::int32_t>(100 * (random() % 5)),
           t - back * kDayMs + i, random() % 5 != 0);
  }
  // A day with one rejected run has no table, so it must count neither in daysPlayed nor among the
  // winners. The loop below reaches back to it to show that it is empty.
  AddRun(players[0], kDay - 8, 999, t - 8 * kDayMs, false);
  struct Place {
    std::int64_t day, run, rank;
    // The defaulted comparison also supplies ==, which the comparisons of whole vectors below
    // need.
    auto operator<=>(const Place&) const = default;
  };
  std::map<std::int64_t, std::vector<Place>> expected;  // player -> places, latest first
  std::vector<DailyWinner> tables;                      // each day's first, latest first
  for (std::int64_t day = kDay; day >= kDay - 8; --day) {
    const std::vector<RunRow> table = storage_->DailyTable(rules_, day, 100);
    if (!table.empty()) tables.push_back(DailyWinner{day, table[0]});
    for (const RunRow& row : table) expected[row.player].push_back({day, row.id, row.rank});
  }
  // Five days or more make the paging by two below take at least three pages.
  ASSERT_GE(tables.size(), 5u);
  for (const std::int64_t player : players) {
    SCOPED_TRACE(player);
    // Asks for one page of a player's days. daysPlayed is checked against all the days of the
    // player on each call, so neither `before` nor `limit` may reduce it.
    const auto places = [&](std::int64_t before, std::int64_t limit) {
      const PlayerDaily daily = storage_->PlayerDays(rules_, player, before, limit);
      EXPECT_EQ(daily.daysPlayed, static_cast<std::int64_t>(expected[player].size()));
      std::vector<Place> got;
      for (const DailyWinner& day : daily.days) got.push_back({day.day, day.run.id, day.run.rank});
      return got;
    };
    const std::vector<Place>& all = expected[player];
    EXPECT_EQ(places(kDay + 1, 100), all);
    // The limit keeps the latest days. A player may have fewer than two, so the end of the
    // expected range is clamped.
    EXPECT_EQ(places(kDay + 1, 2),
              std::vector<Place>(all.begin(), all.begin() + std::min<std::size_t>(2, all.size())));
    std::vector<Place> older;
    for (const Place& place : all) {
      if (place.day < kDay - 1) older.push_back(place);
    }
    // `before` is exclusive here too: kDay - 1 itself is left out and the answer begins at kDay -
    // 2 or older.
    EXPECT_EQ(places(kDay - 1, 100), older);
  }
  EXPECT_TRUE(storage_->PlayerDays(rules_ + 1, players[0], kDay + 1, 100).days.empty());
  std::vector<std::pair<std::int64_t, std::int64_t>> paged, wanted;  // day, winner
  // The last day of a page becomes the next page's bound; as the bound is exclusive, no day is
  // repeated or skipped. A page of fewer than two ends the walk: five days come as 2, 2 and 1, six
  // as 2, 2, 2 and an empty page.
  for (std::int64_t before = kDay + 1;;) {
    const std::vector<DailyWinner> page = storage_->DailyWinners(rules_, before, 2);
    for (const DailyWinner& winner : page) paged.emplace_back(winner.day, winner.run.id);
    if (page.size() < 2) break;
    before = page.back().day;
  }
  for (const DailyWinner& table : tables) wanted.emplace_back(table.day, table.run.id);
  EXPECT_EQ(paged, wanted);
}

// A player's rank on each day, counted from the runs of that day, stays the
// day's table's own rank (counted from its tickets) as runs and players are
// hidden, shown again and deleted: what leaves the table leaves both.
TEST_P(DailyStorageTest, APlayersDailyRanksFollowHidesAndDeletes) {
  // When the moderators act: the time moderation_test.cpp's audit is
  // written at, as both share a PostgreSQL database.
  constexpr std::int64_t kModeratedMs = 1'766'000'000'000;
  std::vector<std::int64_t> players;
  for (int i = 0; i < 6; ++i) players.push_back(NewPlayer());
  const std::int64_t t = kDay * kDayMs;
  // Times grow by 7 ms a run, so no two runs of one day arrive together and each tie in score is
  // settled by time.
  std::mt19937 random(29);
  std::vector<std::int64_t> runs;
  for (int i = 0; i < 80; ++i) {
    const std::int64_t back = static_cast<std::int64_t>(random() % 3);
    // Scores of few values: many ties, ordered by the time received.
    runs.push_back(AddRun(players[random() % players.size()], kDay - back,
                          static_cast<std::int32_t>(100 * (random() % 4)),
                          t - back * kDayMs + i * 7, random() % 6 != 0));
  }
  // Compares the two ways of ranking after each step. The expected places are read again from
  // DailyTable each time, as every step moves them, and players without a row get an empty list
  // that PlayerDays and DailyDays must match.
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> expected;
    for (std::int64_t day = kDay; day >= kDay - 2; --day) {
      for (const RunRow& row : storage_->DailyTable(rules_, day, 100))
        expected[row.player].emplace_back(row.id, row.rank);
    }
    for (const std::int64_t player : players) {
      const PlayerDaily daily = storage_->PlayerDays(rules_, player, kDay + 1, 100);
      std::vector<std::pair<std::int64_t, std::int64_t>> got;
      for (const DailyWinner& day : daily.days) got.emplace_back(day.run.id, day.run.rank);
      EXPECT_EQ(got, expected[player]) << "player " << player;
      EXPECT_EQ(daily.daysPlayed, static_cast<std::int64_t>(expected[player].size()));
      EXPECT_EQ(storage_->DailyDays(player, 100).size(), expected[player].size());
    }
  };
  check("as judged");
  // Each day's first run, hidden: the next one of its player or another
  // takes its place.
  for (std::int64_t day = kDay; day >= kDay - 2; --day) {
    // The table is read anew for each day with a limit of 1, and its size is asserted before
    // table[0] is used.
    const std::vector<RunRow> table = storage_->DailyTable(rules_, day, 1);
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(Moderate(*storage_, {"hide-run", table[0].id, "", "test"}, kModeratedMs).outcome,
              ModerationResult::kDone);
  }
  check("the firsts hidden");
  ASSERT_EQ(Moderate(*storage_, {"hide-player", players[1], "", "test"}, kModeratedMs).outcome,
            ModerationResult::kDone);
  check("a player hidden");
  // The deleted player stays in `players`, so the next check still asks for their days and holds
  // the answer to what the tables show.
  ASSERT_EQ(Moderate(*storage_, {"delete", players[2], "", "test"}, kModeratedMs).outcome,
            ModerationResult::kDone);
  check("a player deleted");
  // Coming back must push others down again: the ranks have to be right for runs that return to a
  // table as well as for runs that leave it.
  ASSERT_EQ(Moderate(*storage_, {"unhide-player", players[1], "", "test"}, kModeratedMs).outcome,
            ModerationResult::kDone);
  check("the player shown again");
}

// The parameter itself is the test's suffix, so a failure names its backend, as in /sqlite.
// GoogleTest allows letters, digits and underscores there, which a new backend's name has to keep
// to.
INSTANTIATE_TEST_SUITE_P(Backend, DailyStorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// The real server with its clock set to a moment of kDay.
class DailyServerTest : public ::testing::Test {
 protected:
  // server_ is built from scratch_'s path, so scratch_ has to be declared first: members are
  // initialised in the order of their declaration.
  DailyServerTest() : server_(scratch_.Path() + "/scores.sqlite") {}

  // The two ways to ask for a daily ticket: its own path with an empty body, or the everyday path
  // with the daily flag set. Both must give the same day and seed.
  Reply DailyTicket(const std::string& token, bool byPath = false) {
    return byPath ? server_.Post("/api/v1/daily/tickets", "", token)
                  : server_.Post("/api/v1/tickets", R"({"daily": true})", token);
  }

  testing::ScratchDir scratch_;
  LiveServer server_;
};

TEST_F(DailyServerTest, TheSeedIsTheSameForAllOnItsDayAndGivenOnlyThen) {
  const std::string a = server_.Register("朝の人"), b = server_.Register("夜の人");
  const std::int64_t start = kDay * kDayMs;
  // The clock stands at the first millisecond of kDay, then at the last one, so both edges of the
  // day are tried without waiting.
  server_.StopClockAt(start);
  const Reply first = DailyTicket(a);
  ASSERT_EQ(first.status, 201) << first.text;
  EXPECT_EQ(first.body["daily"], "2026-12-20");
  EXPECT_EQ(first.body["endsMs"], start + kDayMs);
  const std::uint32_t seed = first.body["seed"];
  // The last moment of the day still gives the day's seed, to everyone,
  // either way of asking.
  server_.StopClockAt(start + kDayMs - 1);
  const Reply last = DailyTicket(b, true);
  ASSERT_EQ(last.status, 201) << last.text;
  EXPECT_EQ(last.body["seed"], seed);
  EXPECT_EQ(last.body["daily"], "2026-12-20");
  // An everyday ticket is not the day's.
  const Reply everyday = server_.Post("/api/v1/tickets", R"({"daily": false})", b);
  EXPECT_FALSE(everyday.body.contains("daily"));
  EXPECT_NE(everyday.body["seed"], seed);
  // Before the next day begins, nothing the API says holds its seed; from
  // its first moment, its tickets do, and it is another seed.
  const Reply today = server_.Get("/api/v1/daily");
  ASSERT_EQ(today.status, 200);
  EXPECT_FALSE(today.body.contains("seed"));
  // Tomorrow is a well-formed day, so the answer is 404 and not 400, on the API and on the page
  // alike.
  EXPECT_EQ(server_.Get("/api/v1/daily/2026-12-21").status, 404);
  EXPECT_EQ(server_.Get("/daily/2026-12-21").status, 404);
  std::set<std::uint32_t> seeds{seed};
  for (int d = 1; d <= 10; ++d) {
    server_.StopClockAt(start + d * kDayMs);
    const Reply next = DailyTicket(d % 2 == 0 ? a : b);
    EXPECT_EQ(next.body["daily"], DayText(kDay + d));
    seeds.insert(next.body["seed"].get<std::uint32_t>());
    // `today` was fetched in the last millisecond of kDay, before the clock moved on, so this
    // looks for each later seed in what the API said earlier.
    EXPECT_EQ(today.text.find(std::to_string(next.body["seed"].get<std::uint32_t>())),
              std::string::npos);
  }
  // kDay's own seed and those of the ten days after it, all different.
  EXPECT_EQ(seeds.size(), 11u);
}

TEST_F(DailyServerTest, ARoundOfYesterdaysTicketIsRefusedAfterTheDayAndItsSlack) {
  const std::string token = server_.Register("夜更かし");
  const std::int64_t dayEnd = DayEndMs(kDay);
  // One second before midnight the ticket is still kDay's, though both rounds end after it.
  server_.StopClockAt(dayEnd - 1000);
  const Reply ticket = DailyTicket(token);
  ASSERT_EQ(ticket.status, 201);
  // The session can be recorded only now, as its replay has to be played on the seed the ticket
  // gave.
  const testing::RecordedSession session = testing::RecordSession(ticket.body["seed"], 2);
  const std::int64_t id = ticket.body["ticket"];
  // Round 1 ends two minutes after midnight: the day's. Round 2 four minutes
  // after: past the day and one round's slack.
  server_.StopClockAt(dayEnd - 1000 + PlayMs(session.ends[0]));
  // The slack ends about three minutes after midnight, so this run at about two is inside it and
  // the next at about four is outside. Both send the text of the whole session and differ in the
  // round they claim.
  const Reply one = server_.Submit(token, id, 1, session.scores[0], session.text);
  server_.StopClockAt(dayEnd - 1000 + PlayMs(session.ends[1]));
  const Reply two = server_.Submit(token, id, 2, session.scores[1], session.text);
  // The clock is past the deadline by now. The first run still stands because its time of arrival
  // is what is held against the deadline, not the time its verdict is read.
  const json verdictOne = server_.Verdict(one.body["run"]);
  const json verdictTwo = server_.Verdict(two.body["run"]);
  EXPECT_EQ(verdictOne["state"], "verified") << verdictOne.dump();
  EXPECT_EQ(verdictTwo["state"], "rejected") << verdictTwo.dump();
  EXPECT_EQ(verdictTwo["reason"], "day over");

  const Reply yesterday = server_.Get("/api/v1/daily/2026-12-20");
  ASSERT_EQ(yesterday.status, 200) << yesterday.text;
  ASSERT_EQ(yesterday.body["table"].size(), 1u);
  EXPECT_EQ(yesterday.body["table"][0]["run"], one.body["run"]);
  EXPECT_EQ(yesterday.body["today"], false);
  // Today's page lists yesterday with its winner; the player's streak stands.
  const Reply today = server_.Get("/api/v1/daily");
  EXPECT_EQ(today.body["day"], "2026-12-21");
  // The verified run counts for its ticket's day and not for the day it arrived on, so the table
  // of the 21st stays empty.
  EXPECT_TRUE(today.body["table"].empty());
  ASSERT_EQ(today.body["past"].size(), 1u);
  EXPECT_EQ(today.body["past"][0]["day"], "2026-12-20");
  EXPECT_EQ(today.body["past"][0]["winner"]["name"], "夜更かし");
  httplib::Client client("127.0.0.1", server_.port());
  const auto mine =
      client.Get("/api/v1/daily", httplib::Headers{{"Authorization", "Bearer " + token}});
  // The result is empty when no answer came, and reading its body would then be invalid, so the
  // test stops here.
  ASSERT_TRUE(mine);
  const json body = json::parse(mine->body);
  // No run today and one yesterday give 1, as in the {kDay - 1} case of DailyStreaks.
  EXPECT_EQ(body["streak"], 1);
  EXPECT_EQ(body["playedToday"], false);
  // The pages say the same.
  const Reply page = server_.Get("/daily/2026-12-20");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("夜更かし"), std::string::npos);
  EXPECT_NE(server_.Get("/daily").text.find("href=\"/daily/2026-12-20\""), std::string::npos);
  // And the player's own: the day played, its rank, the streak.
  const std::string player = std::to_string(verdictOne["player"].get<std::int64_t>());
  const Reply standing = server_.Get("/api/v1/players/" + player);
  ASSERT_EQ(standing.status, 200) << standing.text;
  EXPECT_EQ(standing.body["daily"]["daysPlayed"], 1);
  EXPECT_EQ(standing.body["daily"]["streak"], 1);
  ASSERT_EQ(standing.body["daily"]["days"].size(), 1u);
  EXPECT_EQ(standing.body["daily"]["days"][0]["day"], "2026-12-20");
  EXPECT_EQ(standing.body["daily"]["days"][0]["rank"], 1);
  EXPECT_EQ(standing.body["daily"]["days"][0]["run"], one.body["run"]);
  const std::string playerPage = server_.Get("/players/" + player).text;
  EXPECT_NE(playerPage.find("<dd id=\"daily-streak\">1 日</dd>"), std::string::npos) << playerPage;
  EXPECT_NE(playerPage.find("href=\"/daily/2026-12-20\""), std::string::npos);
}

// Today is 2026-12-20, one second in. A malformed day in the path is 400 and a day to come is 404,
// while a `before` later than today is 400. Past days without runs answer 200, and GET on the
// tickets path is read as a day named "tickets".
TEST_F(DailyServerTest, BadDaysAndBodiesAreRefusedWithTheirReason) {
  const std::string token = server_.Register("<b>&'\"");
  server_.StopClockAt(kDay * kDayMs + 1000);
  const struct {
    const char* path;
    int status;
    const char* error;  // what the answer says, or "" for a page
  } gets[] = {
      {"/api/v1/daily/2026-13-01", 400, "a day is written YYYY-MM-DD (a date, UTC)"},
      {"/api/v1/daily/2026-02-29", 400, "a day is written YYYY-MM-DD (a date, UTC)"},
      {"/api/v1/daily/20261220", 400, "a day is written YYYY-MM-DD (a date, UTC)"},
      {"/api/v1/daily/tickets", 400, "a day is written YYYY-MM-DD (a date, UTC)"},
      {"/api/v1/daily/2026-12-20/x", 400, "a day is written YYYY-MM-DD (a date, UTC)"},
      {"/api/v1/daily/2026-12-21", 404, "that day has not begun"},
      {"/api/v1/daily/2026-12-20", 200, ""},
      {"/api/v1/daily/1970-01-01", 200, ""},
      {"/daily/2026-1-1", 400, ""},
      {"/daily/9999-12-31", 404, ""},
      {"/daily/2026-12-19", 200, ""},
      {"/api/v1/daily?before=2026-12-21", 400,
       "before is a day written YYYY-MM-DD, today or earlier (UTC)"},
      {"/api/v1/daily?before=yesterday", 400,
       "before is a day written YYYY-MM-DD, today or earlier (UTC)"},
      {"/api/v1/daily?before=2026-12-20", 200, ""},
      {"/daily?before=2026-12-01", 200, ""},
      {"/daily?before=2027-01-01", 400, ""},
  };
  for (const auto& g : gets) {
    const Reply reply = server_.Get(g.path);
    EXPECT_EQ(reply.status, g.status) << g.path << ": " << reply.text;
    // An empty text marks rows where the status alone is checked; pages have no JSON object to
    // look up an error in.
    if (*g.error != '\0') {
      EXPECT_EQ(reply.body.value("error", ""), g.error) << g.path;
    }
  }
  const struct {
    const char* body;
    int status;
  } tickets[] = {
      {R"({"daily": 1})", 400}, {R"({"daily": "yes"})", 400}, {"[]", 400},
      {"not json", 400},        {R"({"daily": true})", 201},  {"", 201},
  };
  for (const auto& t : tickets) {
    // The flag has to be a boolean and the body an object, so 1, "yes" and [] are refused. An
    // empty body is accepted and asks for an everyday ticket.
    EXPECT_EQ(server_.Post("/api/v1/tickets", t.body, token).status, t.status) << t.body;
  }
  EXPECT_EQ(server_.Post("/api/v1/daily/tickets", "{}").status, 401);
  httplib::Client client("127.0.0.1", server_.port());
  // The same path answers 200 without a token, as the tests above use it. A token that belongs to
  // no player is refused and not treated as if none had been sent.
  const auto stranger = client.Get(
      "/api/v1/daily", httplib::Headers{{"Authorization", "Bearer " + std::string(64, '0')}});
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->status, 401);
}

}  // namespace
}  // namespace hb::server
