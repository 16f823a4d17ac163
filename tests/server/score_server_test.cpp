// The score server over loopback: a real server, a real SQLite file, the real
// verifier program. A played session comes out verified and on the page;
// every kind of forged run is rejected with its reason; hostile names,
// fields and clients change nothing.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "server/server_fixture.h"
#include "support/play_bots.h"
#include "support/search_bot.h"

namespace hb::server {
namespace {

using testing::RecordSession;
using testing::ScratchDir;

// Every test here gets its own scratch directory and so its own database file. A test makes its
// LiveServer as a local variable, so the server is gone before the fixture and scratch_ are
// destroyed.
class ScoreServerTest : public ::testing::Test {
 protected:
  std::string DbPath() { return scratch_.Path() + "/scores.sqlite"; }
  ScratchDir scratch_;
};

// The order of calls matters: the token buys a ticket, the ticket gives the seed, and the session
// must be recorded on that seed, since a replay of another seed is rejected. The verdict comes
// after the submission, so it is asked for by the run's id.
TEST_F(ScoreServerTest, APlayedRoundIsVerifiedListedAndDownloadable) {
  LiveServer server(DbPath());
  const std::string token = server.Register("畑のポテト");
  const auto [ticket, seed] = server.Ticket(token);
  const testing::RecordedSession session = RecordSession(seed, 1);
  // The server's clock has to move by the length of the play before the run is sent, or the run
  // would be rejected as "too fast". The 500 ms on top stand for the way to the server.
  server.Advance(PlayMs(session.ends[0]) + 500);
  const Reply submitted = server.Submit(token, ticket, 1, session.scores[0], session.text);
  ASSERT_EQ(submitted.status, 202) << submitted.text;
  EXPECT_EQ(submitted.body["state"], "pending");
  const json run = server.Verdict(submitted.body["run"].get<std::int64_t>());
  EXPECT_EQ(run["state"], "verified") << run.dump();
  EXPECT_EQ(run["score"], session.scores[0]);
  EXPECT_EQ(run["rank"], 1);
  EXPECT_TRUE(run["reason"].is_null());

  const Reply scores = server.Get("/api/v1/scores?limit=10&offset=0");
  ASSERT_EQ(scores.status, 200);
  ASSERT_EQ(scores.body["scores"].size(), 1u);
  EXPECT_EQ(scores.body["scores"][0]["name"], "畑のポテト");
  EXPECT_EQ(scores.body["scores"][0]["score"], session.scores[0]);
  // One row does not fill a page of 10, so there is no cursor.
  EXPECT_TRUE(scores.body["next"].is_null());
  // A full page has a next one, by its cursor: here, empty and the last.
  const Reply one = server.Get("/api/v1/scores?limit=1");
  ASSERT_TRUE(one.body["next"].is_string()) << one.text;
  const Reply after =
      server.Get("/api/v1/scores?limit=1&after=" + one.body["next"].get<std::string>());
  EXPECT_EQ(after.status, 200);
  EXPECT_TRUE(after.body["scores"].empty());
  EXPECT_TRUE(after.body["next"].is_null());

  // dump() of a JSON number gives its plain digits, so it can go straight into the path. The
  // replay must come back byte for byte as it was sent.
  EXPECT_EQ(server.Get("/api/v1/runs/" + run["run"].dump() + "/replay").text, session.text);
  const Reply page = server.Get("/");
  EXPECT_NE(page.text.find("畑のポテト"), std::string::npos);
  EXPECT_NE(page.text.find(std::to_string(session.scores[0])), std::string::npos);
  EXPECT_NE(page.text.find("verified: the server replayed these inputs and they give this score"),
            std::string::npos);
  EXPECT_NE(server.Get("/runs/" + run["run"].dump()).text.find("verified"), std::string::npos);
}

// How a run was played reaches the API and the run page, with its flags:
// the bot with perfect timing, the bot that searches the round ahead (its
// other flags depend on the seed), a person, and a person's run that
// arrived past the strict bound.
TEST_F(ScoreServerTest, HowARunWasPlayedIsShownWithItsFlags) {
  LiveServer server(DbPath());
  const std::string token = server.Register("flags");
  // Chooses the recorder that plays the case.
  enum Player { kPerfect, kSearch, kPerson };
  const struct {
    const char* name;
    Player player;
    // The time from the end of the play to the arrival. 15000 ms is still verified but flagged,
    // while the "too slow" forgery, at a quarter of the play plus 31000 ms, is rejected.
    std::int64_t lateMs;
    // The whole list as the API gives it, separated by commas. For the search bot it is one flag
    // that must be among the others.
    const char* flags;
  } cases[] = {
      {"the bot", kPerfect, 500, "short_holds,perfect_timing"},
      {"the search bot", kSearch, 500, "foresight"},
      {"a person", kPerson, 500, ""},
      {"a person, late", kPerson, 15000, "late_arrival"},
  };
  for (const auto& c : cases) {
    const auto [ticket, seed] = server.Ticket(token);
    const std::uint32_t seed32 = static_cast<std::uint32_t>(seed);
    const testing::RecordedSession session =
        c.player == kPerfect  ? testing::RecordPlayer<testing::PerfectBot>(seed32)
        : c.player == kSearch ? testing::RecordPlayer<testing::SearchBot>(seed32)
                              : testing::RecordPlayer<testing::HumanLike>(seed32, seed32);
    // The advances add up over the cases, but each case takes its ticket first, so only its own
    // advance lies between its ticket and its run.
    server.Advance(PlayMs(session.ends[0]) + c.lateMs);
    const Reply submitted = server.Submit(token, ticket, 1, session.scores[0], session.text);
    ASSERT_EQ(submitted.status, 202) << submitted.text;
    const json run = server.Verdict(submitted.body["run"].get<std::int64_t>());
    EXPECT_EQ(run["state"], "verified") << c.name << ": " << run.dump();
    if (c.player == kSearch) {
      EXPECT_NE(run["flags"].get<std::string>().find(c.flags), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(run["flags"], c.flags) << c.name;
    }
    // Stops the test here if the play data is missing, before the lines below index into it.
    ASSERT_TRUE(run["play"].is_object()) << c.name << ": " << run.dump();
    EXPECT_GT(run["play"]["hits"].get<int>(), 10) << c.name;
    // Two truth values are compared, so this checks both ways: the perfect bot must reach 95
    // percent, and the search bot and the person must stay below it.
    EXPECT_EQ(run["play"]["firstChancePercent"].get<int>() >= 95, c.player == kPerfect) << c.name;
    const Reply page = server.Get("/runs/" + run["run"].dump());
    // Also checked both ways: a case without flags must not show the notice.
    EXPECT_EQ(page.text.find("Flagged for review") != std::string::npos, *c.flags != '\0')
        << c.name;
    // "short_holds,perfect_timing" is looked for as two separate flags, since the page need not
    // join them with a comma. An empty list gives no turn of the loop.
    std::stringstream flags(c.flags);
    for (std::string flag; std::getline(flags, flag, ',');) {
      EXPECT_NE(page.text.find(flag), std::string::npos) << c.name << ": " << flag;
    }
    EXPECT_NE(page.text.find("Presses a second"), std::string::npos) << c.name;
    EXPECT_NE(page.text.find("hits fired on the first frame a hit became possible"),
              std::string::npos)
        << c.name;
  }
}

// Both recordings are of one seed. The second holds two rounds, and its scores[1] and ends[1]
// belong to round 2, which is why they are sent with round number 2.
TEST_F(ScoreServerTest, TheSecondRoundOfASessionIsVerifiedOnItsOwn) {
  LiveServer server(DbPath());
  const std::string token = server.Register("two rounds");
  const auto [ticket, seed] = server.Ticket(token);
  const testing::RecordedSession one = RecordSession(seed, 1);
  const testing::RecordedSession two = RecordSession(seed, 2);
  // Both runs are sent at the end of round 2. That is on time for round 2, but late for round 1 by
  // the whole length of round 2.
  server.Advance(PlayMs(two.ends[1]));
  const Reply first = server.Submit(token, ticket, 1, one.scores[0], one.text);
  const Reply second = server.Submit(token, ticket, 2, two.scores[1], two.text);
  // The first round arrived long after it was played.
  EXPECT_EQ(server.Verdict(first.body["run"].get<std::int64_t>())["reason"], "too slow");
  // Round 2 does not need round 1 to be accepted: it is verified although the run of round 1 was
  // rejected.
  EXPECT_EQ(server.Verdict(second.body["run"].get<std::int64_t>())["state"], "verified");
}

// Replaces the first match. A missing match fails the test but returns the text unchanged, because
// replace() at npos would throw and hide which text was missing.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(ScoreServerTest, ForgedRunsAreRejectedWithTheirReasons) {
  LiveServer server(DbPath());
  const std::string token = server.Register("forger");
  const std::string otherToken = server.Register("honest");
  // One way to forge a run. The loop below fills in the values of an honest run and hands them
  // over by reference, so a forgery changes just what it is about and the expected reason can come
  // from nothing else.
  struct Forgery {
    const char* name;
    // Changes what is sent: the token, the round, the score, the replay, and
    // how long after the ticket it arrives.
    std::function<void(std::string& token, std::int64_t& ticket, std::int64_t& score,
                       std::string& replay, std::int64_t& delayMs)>
        forge;
    int status;          // of the submission
    const char* reason;  // of the verdict; nullptr: no run is made
  };
  // The start of the check line that one forgery alters. Sixteen hex digits follow it.
  const std::string checkOf600 = "600 check ";
  const Forgery forgeries[] = {
      {"an altered score", [](auto&, auto&, auto& score, auto&, auto&) { score += 10; }, 202,
       "score"},
      {"one altered input line",
       [](auto&, auto&, auto&, auto& replay, auto&) {
         // The line breaks on both sides make this match a whole input line. The result is still a
         // well-formed replay, so it is the checksum that gives it away, not the parser.
         replay = ReplaceOnce(replay, "\n412 +z\n", "\n412 +x\n");
       },
       202, "checksum"},
      {"an altered check",
       [&](auto&, auto&, auto&, auto& replay, auto&) {
         // Skips to the last of the 16 digits: the first is at offset 0 after the prefix, the last
         // at 15.
         const std::size_t at = replay.find(checkOf600) + checkOf600.size() + 15;
         // The new digit must differ from the old one: a 0 becomes 1, and another digit becomes 0.
         // It stays a hex digit, so the line can still be read.
         replay[at] = replay[at] == '0' ? '1' : '0';
       },
       202, "checksum"},
      {"another seed",
       [](auto&, auto&, auto& score, auto& replay, auto&) {
         // Finds the number between "seed " and the end of its line. For "seed 222" at the start
         // of a text, seedAt is 0 and seedEnd is 8, so 8 - 0 - 5 = 3 digits are read.
         const auto [seedAt, seedEnd] =
             std::pair(replay.find("seed "), replay.find('\n', replay.find("seed ")));
         const std::uint32_t seed = static_cast<std::uint32_t>(
             std::stoul(replay.substr(seedAt + 5, seedEnd - seedAt - 5)));
         // The replay and the score are an honest pair for the next seed, so the one thing wrong
         // is that the seed is not the ticket's.
         const testing::RecordedSession other = RecordSession(seed + 1, 1);
         replay = other.text;
         score = other.scores[0];
       },
       202, "seed"},
      {"another player's ticket", [&](auto& t, auto&, auto&, auto&, auto&) { t = otherToken; }, 202,
       "ticket"},
      {"too fast", [](auto&, auto&, auto&, auto&, auto& delay) { delay = 10000; }, 202, "too fast"},
      {"too slow", [](auto&, auto&, auto&, auto&, auto& delay) { delay += delay / 4 + 31000; }, 202,
       "too slow"},
      {"truncated before the round ends",
       [](auto&, auto&, auto&, auto& replay, auto&) {
         // The + 1 keeps the line break before the 4020 line, so "end 4000" stands on a line of
         // its own. The replay is complete in form and stops before the round does.
         replay = replay.substr(0, replay.find("\n4020 check") + 1) + "end 4000\n";
       },
       202, "truncated"},
      {"a replay of 1 MB + 1 byte",
       [](auto&, auto&, auto&, auto& replay, auto&) {
         // Pads the replay to one byte over the limit. With 5000 bytes, dropping the last line
         // break and adding "#" leaves 5000, the x's bring it to kMaxReplayBytes, and the final
         // line break makes it one more. The recorded replay must be shorter than the limit for
         // this to work.
         replay = replay.substr(0, replay.size() - 1);
         replay += "#";
         replay += std::string(kMaxReplayBytes + 1 - replay.size() - 1, 'x');
         replay += "\n";
       },
       413, nullptr},
      {"garbage",
       [](auto&, auto&, auto&, auto& replay, auto&) { replay = "\x01\x02 not a replay \x7f"; }, 202,
       "replay"},
      {"an old rules version",
       [](auto&, auto&, auto&, auto& replay, auto&) {
         // Lowers the number in the header and takes out the rules line with its line break. The
         // rules number is written out here, so ReplaceOnce fails the test when recordings carry
         // another one.
         replay =
             ReplaceOnce(ReplaceOnce(replay, "hatakebuster-replay 3\n", "hatakebuster-replay 2\n"),
                         "rules 1\n", "");
       },
       202, "version"},
  };
  // Each forgery takes a ticket of its own. On a shared one, the later runs would repeat a
  // (ticket, round) and be rejected as "reused".
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.name);
    const auto [ticketId, seed] = server.Ticket(token);
    const testing::RecordedSession session = RecordSession(seed, 1);
    std::string sender = token;
    std::int64_t ticket = ticketId;
    std::int64_t score = session.scores[0];
    std::string replay = session.text;
    // The honest delay is the length of the play. A forgery may replace it or stretch it: 80000 ms
    // would become 80000 + 20000 + 31000 = 131000 for "too slow".
    std::int64_t delay = PlayMs(session.ends[0]);
    forgery.forge(sender, ticket, score, replay, delay);
    server.Advance(delay);
    const Reply reply = server.Submit(sender, ticket, 1, score, replay);
    // Sets the clock back so that the delays do not add up over the forgeries. The verdict is
    // asked for after this, so the test relies on the arrival time being taken at the submission
    // and not when the run is judged.
    server.Advance(-delay);
    ASSERT_EQ(reply.status, forgery.status) << reply.text;
    // A submission refused outright makes no run, so there is no verdict to wait for.
    if (forgery.reason == nullptr) continue;
    const json run = server.Verdict(reply.body["run"].get<std::int64_t>());
    EXPECT_EQ(run["state"], "rejected") << run.dump();
    EXPECT_EQ(run["reason"], forgery.reason) << run.dump();
    // The score a rejected run claimed is not given out.
    EXPECT_TRUE(run["score"].is_null());
  }
  // A (ticket, round) used before: the first run is verified, the second not.
  const auto [ticket, seed] = server.Ticket(token);
  const testing::RecordedSession session = RecordSession(seed, 1);
  server.Advance(PlayMs(session.ends[0]));
  const Reply first = server.Submit(token, ticket, 1, session.scores[0], session.text);
  // The same values again, so the used (ticket, round) is the only thing that can tell the two
  // runs apart.
  const Reply again = server.Submit(token, ticket, 1, session.scores[0], session.text);
  EXPECT_EQ(server.Verdict(first.body["run"].get<std::int64_t>())["state"], "verified");
  const json reused = server.Verdict(again.body["run"].get<std::int64_t>());
  EXPECT_EQ(reused["reason"], "reused");

  // Counted after the verdicts are in: of the runs sent, the first of the last pair is the only
  // one verified, and none is left waiting.
  EXPECT_EQ(server.storage().CountRuns("verified"), 1);
  EXPECT_EQ(server.storage().CountRuns("pending"), 0);
  EXPECT_EQ(server.Get("/api/v1/scores").body["scores"].size(), 1u);
}

TEST_F(ScoreServerTest, AVerifierThatKeepsCrashingIsTriedAgainThenRejectsAndTheServerGoesOn) {
  // The verifier process itself dies, each time it is started: our fault,
  // not the run's, so the run is tried again, with a fresh verifier each
  // time, up to the bound.
  const std::string crasher = scratch_.Path() + "/crash.sh";
  const std::string starts = scratch_.Path() + "/starts";
  // The script adds an empty line to the file before it kills itself, so the number of lines is
  // the number of starts.
  std::ofstream(crasher) << "#!/bin/sh\necho >>" << starts << "\nkill -SEGV $$\n";
  // The server starts the script as a program, so it needs the right to execute.
  ASSERT_EQ(chmod(crasher.c_str(), 0700), 0);
  ServerConfig config = LiveServer::Defaults();
  config.verifier.program = crasher;
  config.maxAttempts = 3;
  // A short wait between the attempts keeps the test quick.
  config.retryMs = 20;
  LiveServer server(DbPath(), config);
  const std::string token = server.Register("crash");
  const auto [ticket, seed] = server.Ticket(token);
  const testing::RecordedSession session = RecordSession(seed, 1);
  server.Advance(PlayMs(session.ends[0]));
  const Reply reply = server.Submit(token, ticket, 1, session.scores[0], session.text);
  const json run = server.Verdict(reply.body["run"].get<std::int64_t>());
  EXPECT_EQ(run["state"], "rejected") << run.dump();
  // A reason of its own, so that a fault of the server is not shown as one of the player's.
  EXPECT_EQ(run["reason"], "verifier fault") << run.dump();
  EXPECT_EQ(run["detail"], "the server could not check this run (3 attempts)") << run.dump();
  // Once or twice an attempt: a verifier found gone before it had the run
  // is started again once.
  std::ifstream startsFile(starts);
  int started = 0;
  // getline counts empty lines too, and the script writes no others.
  for (std::string line; std::getline(startsFile, line);) ++started;
  // Three attempts with one start each give 3, with two starts each 6.
  EXPECT_GE(started, 3);
  EXPECT_LE(started, 6);
  EXPECT_EQ(server.Get("/api/v1/scores").status, 200);
}

TEST_F(ScoreServerTest, NamesAreCheckedAndUniqueIgnoringAsciiCase) {
  LiveServer server(DbPath());
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {R"({"name":"Potato"})", 201},
      {R"({"name":"pOTATO"})", 409},
      {R"({"name":"ポテト十六文字のなまえですよこれで"})", 400},
      {R"({"name":"ポテト十六文字のなまえですよこれ"})", 201},
      {R"({"name":""})", 400},
      {R"({"name":" lead"})", 400},
      {R"({"name":"trail "})", 400},
      {R"({"name":"tab\there"})", 400},
      {R"({"name":"zero\u200bwidth"})", 400},
      {R"({"name":"bidi\u202e"})", 400},
      {R"({"name":"nul\u0000"})", 400},
      {R"({"name":"in side"})", 201},
      {R"({"name":42})", 400},
      {R"({"nom":"x"})", 400},
      {R"(["name"])", 400},
      {"not json", 400},
  };
  for (const auto& c : cases) {
    const Reply reply = server.Post("/api/v1/players", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body << " -> " << reply.text;
    if (c.status == 201) {
      EXPECT_EQ(reply.body.value("token", "").size(), 64u);
    } else {
      EXPECT_TRUE(reply.body.contains("error")) << reply.text;
    }
  }
}

TEST_F(ScoreServerTest, TokensAreCheckedAndKeptOnlyAsHashes) {
  LiveServer server(DbPath());
  const std::string token = server.Register("keeper");
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}").status, 401);
  // The right length but no player's token; the next line sends a real token that is one character
  // short.
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", std::string(64, '0')).status, 401);
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", token.substr(1)).status, 401);
  // The body lacks every field of a run, yet the answer is 401 and not 400: the token is checked
  // before the body.
  EXPECT_EQ(server.Post("/api/v1/runs", "{}", std::string(64, 'f')).status, 401);
  // The real token works, so the refusals above were about the tokens and not the request.
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", token).status, 201);
  // The database file holds no token.
  std::ifstream file(DbPath(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // In write-ahead mode SQLite keeps recent writes in this second file until they are moved into
  // the database. The server is still open, so a token could be in either one.
  std::ifstream wal(DbPath() + "-wal", std::ios::binary);
  const std::string walBytes((std::istreambuf_iterator<char>(wal)), {});
  EXPECT_EQ(bytes.find(token), std::string::npos);
  EXPECT_EQ(walBytes.find(token), std::string::npos);
}

TEST_F(ScoreServerTest, MarkupAndSqlInEveryFieldStayText) {
  LiveServer server(DbPath());
  const std::string markup = "<b>x</b>&\"'";
  // Exactly 16 characters, the longest name allowed, which is why the table's name is a single
  // letter.
  const std::string sql = "';DROP TABLE r--";
  const std::string markupToken = server.Register(markup);
  const std::string sqlToken = server.Register(sql);
  // A verified run for each, so that both names are on the page.
  for (const std::string& token : {markupToken, sqlToken}) {
    const auto [ticket, seed] = server.Ticket(token);
    const testing::RecordedSession session = RecordSession(seed, 1);
    server.Advance(PlayMs(session.ends[0]));
    const Reply reply = server.Submit(token, ticket, 1, session.scores[0], session.text);
    // Puts the clock back for the next player. The run is still verified, since its arrival was
    // noted when it was sent.
    server.Advance(-PlayMs(session.ends[0]));
    EXPECT_EQ(server.Verdict(reply.body["run"].get<std::int64_t>())["state"], "verified");
  }
  const std::string page = server.Get("/").text;
  EXPECT_EQ(page.find("<b>x</b>"), std::string::npos);
  // The tag, the ampersand and both kinds of quote must each appear as an entity.
  EXPECT_NE(page.find("&lt;b&gt;x&lt;/b&gt;&amp;&quot;&#39;"), std::string::npos);
  EXPECT_NE(page.find("&#39;;DROP TABLE r--"), std::string::npos);
  const json scores = server.Get("/api/v1/scores").body["scores"];
  ASSERT_EQ(scores.size(), 2u);

  // SQL in every other field: refused as a bad field or taken as plain text.
  const std::string injected = "1 OR 1=1; DROP TABLE players";
  // Each field in turn holds SQL: a number field refuses it, the replay
  // takes it as text (and its run is rejected as no replay).
  for (const char* field : {"ticket", "round", "score", "replay"}) {
    // Every field starts out with a value of the right type, so a 400 can only come from the field
    // that is replaced next.
    json body = {{"ticket", 1}, {"round", 7}, {"score", 1}, {"replay", "x"}};
    body[field] = injected;
    EXPECT_EQ(server.Post("/api/v1/runs", body.dump(), sqlToken).status,
              std::string(field) == "replay" ? 202 : 400)
        << field;
  }
  // Round 8, because the replay case of the loop has already sent a run for ticket 1 and round 7.
  const Reply sqlReplay = server.Post(
      "/api/v1/runs", json{{"ticket", 1}, {"round", 8}, {"score", 1}, {"replay", sql}}.dump(),
      sqlToken);
  EXPECT_EQ(sqlReplay.status, 202);
  EXPECT_EQ(server.Post("/api/v1/tickets", "{}", "' OR '1'='1").status, 401);
  EXPECT_EQ(server.Get("/api/v1/runs/1%20OR%201=1").status, 404);
  EXPECT_EQ(server.Get("/api/v1/scores?limit=1%20OR%20true").status, 400);
  EXPECT_EQ(server.Get("/api/v1/scores?offset=-1").status, 400);
  EXPECT_EQ(server.Get("/api/v1/scores?after=1.2").status, 400);
  EXPECT_EQ(server.Get("/api/v1/scores?after=1.2.3%20OR%201=1").status, 400);
  EXPECT_EQ(server.Get("/api/v1/scores?after=1.2.3&offset=4").status, 400);
  EXPECT_EQ(server.Get("/runs/1;DROP").status, 404);
  // Everything is still there.
  EXPECT_EQ(server.Get("/api/v1/scores").body["scores"].size(), 2u);
  // A 409 and not a 201 shows that the player of this name is still stored.
  EXPECT_EQ(server.Post("/api/v1/players", json{{"name", sql}}.dump()).status, 409);
}

// PostgreSQL cuts text at a NUL, SQLite keeps it: both refuse it at once.
TEST_F(ScoreServerTest, NulCharactersAreRefusedInEveryTextField) {
  LiveServer server(DbPath());
  const std::string token = server.Register("nul");
  const auto [ticket, seed] = server.Ticket(token);
  const testing::RecordedSession session = RecordSession(seed, 1);
  server.Advance(PlayMs(session.ends[0]) + 500);
  // Built from a count and a character: the literal "\0" would be read as a C string and give an
  // empty one.
  const std::string nul(1, '\0');
  const struct {
    const char* path;
    json body;
  } cases[] = {
      {"/api/v1/runs",
       {{"ticket", ticket},
        {"round", 1},
        {"score", session.scores[0]},
        {"replay", session.text + nul}}},
      {"/api/v1/runs",
       {{"ticket", ticket},
        {"round", 1},
        {"score", session.scores[0]},
        {"replay", nul + session.text}}},
      {"/api/v1/players", {{"name", "a" + nul + "b"}}},
      {"/api/v1/players", {{"name", nul}}},
  };
  for (const auto& c : cases) {
    const Reply reply = server.Post(c.path, c.body.dump(), token);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_NE(reply.body.value("error", "").find("NUL"), std::string::npos) << reply.text;
  }
  // The refusal comes before a run is stored. Otherwise round 1 of this ticket would be used up
  // and the honest run below rejected as "reused".
  EXPECT_EQ(server.storage().CountRuns("pending") + server.storage().CountRuns("rejected"), 0);
  // The round itself, without the NUL, is still the player's to send.
  const Reply sent = server.Submit(token, ticket, 1, session.scores[0], session.text);
  const json verdict = server.Verdict(sent.body["run"].get<std::int64_t>());
  EXPECT_EQ(verdict["state"], "verified") << verdict.dump();
}

// A client that opens a request and never finishes it.
int OpenStalledRequest(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The caller gets -1 when there is no connection, else an open socket that it has to close.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  // The header promises 1000 bytes of body but only 8 follow, so the server is left waiting for
  // the other 992.
  const std::string head =
      "POST /api/v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: 1000\r\n\r\n{\"name\":";
  // With MSG_NOSIGNAL a connection the server has closed gives an error here instead of a SIGPIPE
  // that would end the test program.
  EXPECT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  return fd;
}

TEST_F(ScoreServerTest, SlowClientsBlockNoOne) {
  LiveServer server(DbPath());
  // The sockets are kept open until the quick requests are done; closing one earlier would end its
  // stall.
  std::vector<int> stalled;
  for (int i = 0; i < 12; ++i) stalled.push_back(OpenStalledRequest(server.port()));
  for (int i = 0; i < 20; ++i) {
    const Reply reply =
        server.Post("/api/v1/players", json{{"name", "quick" + std::to_string(i)}}.dump());
    EXPECT_EQ(reply.status, 201) << i;
    EXPECT_EQ(server.Get("/api/v1/scores").status, 200) << i;
  }
  for (const int fd : stalled) close(fd);
}

TEST_F(ScoreServerTest, RequestsAreLimitedPerAddressAndPlayer) {
  ServerConfig config = LiveServer::Defaults();
  // 60 a minute is one a second, on top of a burst of 5. Eight requests sent at once therefore get
  // 5 through and 3 refused. They carry no token, so the address is what they are counted by.
  config.ratePerMinute = 60;
  config.rateBurst = 5;
  LiveServer server(DbPath(), config);
  int created = 0;
  int limited = 0;
  for (int i = 0; i < 8; ++i) {
    const int status =
        server.Post("/api/v1/players", json{{"name", "p" + std::to_string(i)}}.dump()).status;
    // A comparison adds 1 or 0. Some other status counts in neither sum, and the totals below then
    // fail.
    created += status == 201;
    limited += status == 429;
  }
  EXPECT_EQ(created, 5);
  EXPECT_EQ(limited, 3);
}

TEST_F(ScoreServerTest, BodiesAreLimited) {
  LiveServer server(DbPath());
  // 3145728 spaces are not JSON either, but the answer is 413 and not 400: the size is what
  // refuses them.
  const Reply huge = server.Post("/api/v1/players", std::string(3 * 1024 * 1024, ' '));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(server.Get("/api/v1/scores").status, 200);
}

}  // namespace
}  // namespace hb::server
