// The online protocol over a scripted transport: each case gives the
// server's answers and checks what the protocol made of them (the seed or
// the line that says why the game plays offline, the token file, the
// requests it sent, the status the results screen shows).
#include "online/protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "system/files.h"

namespace hb {
namespace {

// Has no trailing slash. The fixture passes it with one added, while the expected lines and the
// token file use this bare form, so the tests also hold the protocol to dropping the slash.
const std::string kUrl = "https://scores.example";
// 64 characters, the length the token cases accept. The cases refuse "short", a number and 64
// times 'Z'.
const std::string kToken(64, 'a');
// As long as kToken but different from it, so the token file or an authorization header shows
// which of the two was used.
const std::string kOther = std::string(32, 'c') + std::string(32, 'd');

OnlineAnswer Answer(long status, const std::string& body, const std::string& error = "") {
  return OnlineAnswer{status, body, error};
}
// Built from kToken, so it must stay below it: constants at namespace scope in one file are
// initialised from top to bottom.
const OnlineAnswer kRegistered = Answer(201, R"({"player":1,"token":")" + kToken + R"("})");
// The seed lies above 2147483647 and below 4294967296, so it comes through only if it is handled
// as unsigned 32 bits all the way.
const OnlineAnswer kTicket = Answer(201, R"({"ticket":7,"seed":4000000000})");

// The server: for each "METHOD /path" the answers in turn, the last one
// repeated; what was asked is kept.
class ScriptedServer final : public OnlineTransport {
 public:
  // The key must match the request's method, one space and its path exactly, including a query
  // such as "?limit=1".
  std::map<std::string, std::deque<OnlineAnswer>> answers;
  std::vector<OnlineRequest> asked;

  OnlineAnswer Exchange(const OnlineRequest& request) override {
    asked.push_back(request);
    // operator[] adds an empty list for a request no case scripted. Such a request is answered 404
    // below instead of failing the test by itself.
    auto& list = answers[std::string(request.method) + " " + request.path];
    if (list.empty()) return Answer(404, R"({"error":"no such thing"})");
    // A copy, because pop_front destroys the element that a reference would point to.
    const OnlineAnswer answer = list.front();
    // The last answer stays. {401, ticket} gives 401 once and then the ticket for good, while a
    // lone {pending} answers all 60 tries of a verdict that does not come.
    if (list.size() > 1) list.pop_front();
    return answer;
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const OnlineRequest& request : asked) {
      // The sum binds tighter than ==, and == tighter than ?:, so the joined "METHOD /path" is
      // compared with `what` and adds 1 or 0.
      n += std::string(request.method) + " " + request.path == what ? 1 : 0;
    }
    return n;
  }
};

// Gives "(none)" for a file that cannot be opened, so a missing token file can be told from an
// empty one, which gives "".
std::string ReadAll(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "(none)";
  std::string text;
  char buffer[256];
  // fread returns the number of bytes read, and 0 ends the loop. Only those n bytes are appended,
  // since the buffer is not terminated.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Returns void because ASSERT_NE needs it. A failed open leaves only this helper, and the calling
// test runs on with the failure recorded. The binary mode keeps "\n" as one byte, so texts compare
// exactly.
void Write(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// One client with a scratch folder of its own, built anew for each case so that no token file or
// spoken line carries over. The member order matters: `protocol` is initialised from dir.Path()
// and its callback writes to `said`, so both must come before it. The callback holds `this`, so a
// Protocol must not be copied or moved.
struct Protocol {
  testing::ScratchDir dir;
  std::vector<std::string> said;
  // The name is not ASCII, so the token file, the JSON bodies and the spoken lines are all tested
  // with UTF-8 text.
  OnlineProtocol protocol{kUrl + "/", "畑", dir.Path(), "machine",
                          [this](const std::string& line) { said.push_back(line); }};
  std::string TokenFile() const { return JoinFolder(dir.Path(), "online-token"); }
};

// --- Before frame 0: the token and the ticket ---------------------------------

struct StartCase {
  const char* what;
  std::string kept;  // the token file's text before, "" for none
  // The script for ScriptedServer, copied into a new server for each case, so answers used up by
  // one case are not missing in another.
  std::map<std::string, std::deque<OnlineAnswer>> answers;
  std::string said;       // the one line, "" when the session starts
  // Attempts count too: a registration answered 409 or not answered at all is still 1.
  int registrations;      // registrations made
  std::string keptAfter;  // the token file's text after ("(none)": no file)
};

TEST(OnlineStart, EachAnswerOfTheServerLeadsToATicketOrToOneLine) {
  // The token file holds one line: URL, name and token, parted by single spaces and ended by a
  // newline.
  const std::string mine = kUrl + " 畑 " + kToken + "\n";
  // URL and name match this client, so nothing on this machine tells that the token is out of
  // date. Only the server's 401 does.
  const std::string stale = kUrl + " 畑 " + kOther + "\n";
  const std::string offline = kUrl + ": ";
  // A kept token is used only if URL, name and shape all fit; otherwise the client registers. With
  // `stale` and the answers {401, ticket}, the first ticket request gets 401, the registration
  // gives kToken, the second request gets ticket 7, and the file ends as `mine`. If the 401
  // repeats, there is no second registration. If the registration is refused with 409, the file
  // keeps the stale line. The seed 4294967296 is 2^32, one more than 32 bits can hold.
  const std::vector<StartCase> cases = {
      {"a first session registers, keeps the token and takes a ticket",
       "",
       {{"POST /api/v1/players", {kRegistered}}, {"POST /api/v1/tickets", {kTicket}}},
       "",
       1,
       mine},
      {"a kept token is used: no registration",
       mine,
       {{"POST /api/v1/tickets", {kTicket}}},
       "",
       0,
       mine},
      {"another name's token is not used",
       kUrl + " 別 " + kOther + "\n",
       {{"POST /api/v1/players", {kRegistered}}, {"POST /api/v1/tickets", {kTicket}}},
       "",
       1,
       mine},
      {"another server's token is not used",
       "https://elsewhere 畑 " + kOther + "\n",
       {{"POST /api/v1/players", {kRegistered}}, {"POST /api/v1/tickets", {kTicket}}},
       "",
       1,
       mine},
      {"a kept token that is no token is not used",
       kUrl + " 畑 " + std::string(64, 'Z') + "\n",
       {{"POST /api/v1/players", {kRegistered}}, {"POST /api/v1/tickets", {kTicket}}},
       "",
       1,
       mine},
      {"401: a token the server no longer knows is registered again, once",
       stale,
       {{"POST /api/v1/players", {kRegistered}},
        {"POST /api/v1/tickets", {Answer(401, R"({"error":"unknown token"})"), kTicket}}},
       "",
       1,
       mine},
      {"401 again after the new registration: offline",
       stale,
       {{"POST /api/v1/players", {kRegistered}},
        {"POST /api/v1/tickets", {Answer(401, R"({"error":"unknown token"})")}}},
       offline + "the server answered 401 (unknown token): playing offline",
       1,
       mine},
      {"401, and the name is taken now: offline, saying so",
       stale,
       {{"POST /api/v1/players", {Answer(409, R"({"error":"taken"})")}},
        {"POST /api/v1/tickets", {Answer(401, R"({"error":"unknown token"})")}}},
       offline + "the name 畑 is taken, and this machine holds no token for it: playing offline",
       1,
       stale},
      {"a name taken by someone else",
       "",
       {{"POST /api/v1/players", {Answer(409, "{}")}}},
       offline + "the name 畑 is taken, and this machine holds no token for it: playing offline",
       1,
       "(none)"},
      {"the server's error is named",
       mine,
       {{"POST /api/v1/tickets", {Answer(500, R"({"error":"database"})")}}},
       offline + "the server answered 500 (database): playing offline",
       0,
       mine},
      {"an error that is no string is not named",
       mine,
       {{"POST /api/v1/tickets", {Answer(503, R"({"error":7})")}}},
       offline + "the server answered 503: playing offline",
       0,
       mine},
      {"an answer that is no JSON at all",
       mine,
       {{"POST /api/v1/tickets", {Answer(502, "<html>Bad Gateway</html>")}}},
       offline + "the server answered 502: playing offline",
       0,
       mine},
      {"a server that cannot be reached, and no token is kept",
       "",
       {{"POST /api/v1/players", {Answer(0, "", "Connection refused")}}},
       offline + "the server cannot be reached (Connection refused): playing offline",
       1,
       "(none)"},
      {"a ticket that cannot be reached",
       mine,
       {{"POST /api/v1/tickets", {Answer(0, "", "Operation timed out after 10000 ms")}}},
       offline +
           "the server cannot be reached (Operation timed out after 10000 ms): playing offline",
       0,
       mine},
      {"a malformed ticket",
       mine,
       {{"POST /api/v1/tickets", {Answer(201, R"({"ticket":"x","seed":-1})")}}},
       offline + "the server's ticket is malformed: playing offline",
       0,
       mine},
      {"a seed beyond 32 bits",
       mine,
       {{"POST /api/v1/tickets", {Answer(201, R"({"ticket":7,"seed":4294967296})")}}},
       offline + "the server's ticket is malformed: playing offline",
       0,
       mine},
      {"a ticket answer that is no JSON",
       mine,
       {{"POST /api/v1/tickets", {Answer(201, "ticket 7")}}},
       offline + "the server's ticket is malformed: playing offline",
       0,
       mine},
      {"a ticket answer that is cut off",
       mine,
       {{"POST /api/v1/tickets", {Answer(201, R"({"ticket":7,"se)")}}},
       offline + "the server's ticket is malformed: playing offline",
       0,
       mine},
      {"a malformed token",
       "",
       {{"POST /api/v1/players", {Answer(201, R"({"player":1,"token":"short"})")}}},
       offline + "the server's token is malformed: playing offline",
       1,
       "(none)"},
      {"a token that is no string",
       "",
       {{"POST /api/v1/players", {Answer(201, R"({"player":1,"token":12})")}}},
       offline + "the server's token is malformed: playing offline",
       1,
       "(none)"},
  };
  for (const StartCase& c : cases) {
    // Adds the case's description to each failure below, as all cases share the same checks.
    SCOPED_TRACE(c.what);
    Protocol p;
    // Without a kept text no file is written at all, which is the state of a first session.
    if (!c.kept.empty()) Write(p.TokenFile(), c.kept);
    ScriptedServer server;
    server.answers = c.answers;
    std::uint32_t seed = 0;
    const bool started = p.protocol.StartSession(server, seed);
    // The case's line doubles as the expected result: an empty one means that the session starts.
    EXPECT_EQ(started, c.said.empty());
    if (started) {
      EXPECT_EQ(seed, 4000000000u);
      EXPECT_EQ(p.protocol.Ticket(), "7");
      // The message is evaluated only when the check fails, and then `said` has a first element.
      EXPECT_TRUE(p.said.empty()) << p.said[0];
    } else {
      // ASSERT rather than EXPECT, because the next lines read said[0].
      ASSERT_EQ(p.said.size(), 1u);
      EXPECT_EQ(p.said[0], c.said);
      // Why() gives the bare reason, without the URL before it and the ending after it. Putting
      // both back must give the spoken line.
      EXPECT_EQ(kUrl + ": " + p.protocol.Why() + ": playing offline", c.said);
    }
    EXPECT_EQ(p.protocol.Registrations(), c.registrations);
    // The protocol's own count is checked against what reached the server, so a wrong count cannot
    // pass unnoticed.
    EXPECT_EQ(server.Count("POST /api/v1/players"), c.registrations);
    // Also shows that a failed start leaves the file as it was, unless a new registration had
    // already succeeded.
    EXPECT_EQ(ReadAll(p.TokenFile()), c.keptAfter);
    // A registration carries no token; a ticket carries the one it has.
    for (const OnlineRequest& request : server.asked) {
      EXPECT_STREQ(request.method, "POST");
      EXPECT_EQ(request.timeoutSeconds, 10);
      if (request.path == "/api/v1/players") {
        EXPECT_EQ(request.authorization, "");
        // The bodies are compared as parsed JSON, so spacing and key order do not matter. The
        // nested braces make an object because the inner pair starts with a string.
        EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"name", "畑"}}));
      } else {
        EXPECT_EQ(request.authorization.substr(0, 7), "Bearer ");
        // "Bearer " is 7 characters and the token 64. Only the length is checked here, since a
        // case with a 401 sends the stale token first and the new one afterwards.
        EXPECT_EQ(request.authorization.size(), 7u + 64u);
      }
    }
  }
}

TEST(OnlineStart, AFailedKeepingOfTheTokenIsSaidButTheSessionGoesOn) {
  Protocol p;
  // The token file's place is taken by a folder: it cannot be replaced.
  std::filesystem::create_directory(testing::Utf8Path(p.TokenFile()));
  ScriptedServer server;
  server.answers = {{"POST /api/v1/players", {kRegistered}}, {"POST /api/v1/tickets", {kTicket}}};
  std::uint32_t seed = 0;
  // The new token serves this session from memory, so the ticket is still taken although the file
  // could not be written.
  EXPECT_TRUE(p.protocol.StartSession(server, seed));
  ASSERT_EQ(p.said.size(), 1u);
  // rfind with position 0 tests for a prefix. What follows it is the reason for the failure, which
  // is left open here.
  EXPECT_EQ(p.said[0].rfind(p.TokenFile() + ": the online token was not kept: ", 0), 0u)
      << p.said[0];
}

TEST(OnlineStart, TheLeftoverOfAnInterruptedWriteOfTheTokenGoes) {
  Protocol p;
  // The name is a dot, the token file's name, ".hb-tmp-" and a suffix. The file lies in the same
  // folder as the token file.
  const std::string leftover = p.dir.File(".online-token.hb-tmp-Ab12Cd");
  Write(leftover, "half");
  ScriptedServer server;
  server.answers = {{"POST /api/v1/players", {kRegistered}}, {"POST /api/v1/tickets", {kTicket}}};
  std::uint32_t seed = 0;
  EXPECT_TRUE(p.protocol.StartSession(server, seed));
  // "(none)" means that the leftover is gone, not merely emptied.
  EXPECT_EQ(ReadAll(leftover), "(none)");
}

// --- A second device: a code made here, a code used here ---------------------

struct DeviceCase {
  const char* what;
  // Selects the method under test. LinkCode makes a code with the kept token; UseCode trades a
  // code for a token.
  bool use;  // UseCode (with `replace`), else LinkCode
  bool replace;
  std::string kept;  // the token file's text before, "" for none
  std::map<std::string, std::deque<OnlineAnswer>> answers;
  // The expected return value. Unlike the start of a session, success here also says a line, so
  // `said` cannot stand for it.
  bool done;
  std::string said;       // the one line
  std::string keptAfter;  // the token file's text after
  // 0 marks the cases settled on this machine alone, before anything is sent.
  int asked;              // requests sent
};

TEST(OnlineDevices, ACodeIsMadeForTheTokenKeptAndUsedOnlyWhereNoOtherIsLost) {
  const std::string line = kUrl + " 畑 " + kToken + "\n";
  const std::string otherLine = kUrl + " 芋 " + kOther + "\n";
  // The 600 seconds appear in the line as 10 minutes. The dash belongs to the code: "ABCDEFGH"
  // without it is refused as malformed.
  const OnlineAnswer code = Answer(201, R"({"code":"ABCD-EFGH","seconds":600})");
  // The player is 芋 while the fixture plays as 畑. The file must therefore take the name from the
  // answer, which turns it into `otherLine`.
  const OnlineAnswer linked =
      Answer(201, R"({"player":3,"name":"芋","device":2,"token":")" + kOther + R"("})");
  // LinkCode needs a kept token of this client's own name, and without one it sends nothing.
  // UseCode stops before sending when a token is kept and `replace` is false, so the code is not
  // spent. A refused or malformed answer leaves the file untouched in both. None of these lines
  // ends in "playing offline", since no game follows.
  const DeviceCase cases[] = {
      {"a code for the name kept",
       false,
       false,
       line,
       {{"POST /api/v1/players/me/codes", {code}}},
       true,
       kUrl + ": the code for 畑 is ABCD-EFGH, for 10 minutes: enter it on the other device",
       line,
       1},
      {"no token kept",
       false,
       false,
       "",
       {},
       false,
       kUrl + ": this machine holds no token for 畑 to link another device with: play online "
              "here first",
       "(none)",
       0},
      {"a token of another name",
       false,
       false,
       otherLine,
       {},
       false,
       kUrl + ": this machine holds no token for 畑 to link another device with: play online "
              "here first",
       otherLine,
       0},
      {"a token the server forgot",
       false,
       false,
       line,
       {{"POST /api/v1/players/me/codes", {Answer(401, R"({"error":"unknown token"})")}}},
       false,
       kUrl + ": the server no longer knows this machine's token for 畑",
       line,
       1},
      {"a banned player",
       false,
       false,
       line,
       {{"POST /api/v1/players/me/codes", {Answer(403, R"({"error":"this player is banned"})")}}},
       false,
       kUrl + ": the server answered 403 (this player is banned)",
       line,
       1},
      {"a malformed code",
       false,
       false,
       line,
       {{"POST /api/v1/players/me/codes", {Answer(201, R"({"code":"ABCDEFGH","seconds":600})")}}},
       false,
       kUrl + ": the server's code is malformed",
       line,
       1},
      {"a code used where nothing is kept",
       true,
       false,
       "",
       {{"POST /api/v1/devices", {linked}}},
       true,
       kUrl + ": this machine now plays as 芋 (--online " + kUrl + " --name 芋)",
       otherLine,
       1},
      {"a token kept, not replaced unasked",
       true,
       false,
       line,
       {{"POST /api/v1/devices", {linked}}},
       false,
       kUrl + ": this machine keeps the token of 畑 at " + kUrl +
           ", which a code would replace: confirm with --replace (畑 then plays only where "
           "another device keeps its token)",
       line,
       0},
      {"a token kept, replaced when asked",
       true,
       true,
       line,
       {{"POST /api/v1/devices", {linked}}},
       true,
       kUrl + ": this machine now plays as 芋 (--online " + kUrl + " --name 芋)",
       otherLine,
       1},
      {"an expired code",
       true,
       false,
       "",
       {{"POST /api/v1/devices", {Answer(410, R"({"error":"this code has expired"})")}}},
       false,
       kUrl + ": the server answered 410 (this code has expired)",
       "(none)",
       1},
      {"a malformed token",
       true,
       false,
       "",
       {{"POST /api/v1/devices", {Answer(201, R"({"name":"芋","token":"x"})")}}},
       false,
       kUrl + ": the server's answer is malformed",
       "(none)",
       1},
      {"no server",
       true,
       false,
       "",
       {{"POST /api/v1/devices", {Answer(0, "", "refused")}}},
       false,
       kUrl + ": the server cannot be reached (refused)",
       "(none)",
       1},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Protocol p;
    if (!c.kept.empty()) Write(p.TokenFile(), c.kept);
    ScriptedServer server;
    server.answers = c.answers;
    std::string made;
    // The code is given in small letters and must reach the server just so, as the body check
    // below shows. `made` receives the code from LinkCode and the player's name from UseCode.
    const bool done = c.use ? p.protocol.UseCode(server, "abcd-efgh", c.replace, made)
                            : p.protocol.LinkCode(server, made);
    EXPECT_EQ(done, c.done);
    // Each case says exactly one line, success included.
    ASSERT_EQ(p.said.size(), 1u);
    EXPECT_EQ(p.said[0], c.said);
    EXPECT_EQ(ReadAll(p.TokenFile()), c.keptAfter);
    // Guards the access to asked[0] below. The cast avoids comparing a signed with an unsigned
    // number.
    ASSERT_EQ(server.asked.size(), static_cast<std::size_t>(c.asked));
    // Nothing was sent, so there is no request to look at.
    if (c.asked == 0) continue;
    const OnlineRequest& asked = server.asked[0];
    if (c.use) {
      // A code stands by itself: no token goes along, not even in the case where one is kept and
      // about to be replaced.
      EXPECT_EQ(asked.authorization, "");
      EXPECT_EQ(nlohmann::json::parse(asked.body), (nlohmann::json{{"code", "abcd-efgh"}}));
      // `made` stays empty on failure, so a caller finds no name in it.
      EXPECT_EQ(made, c.done ? "芋" : "");
    } else {
      EXPECT_EQ(asked.authorization, "Bearer " + kToken);
      if (c.done) {
        EXPECT_EQ(made, "ABCD-EFGH");
      }
    }
  }
}

// --- A round's run and its verdict ---------------------------------------------

// Plays a run through to its end as a client does; `waits` counts the waits.
OnlineStatus Play(OnlineProtocol& protocol, ScriptedServer& server, int& waits,
                  const std::string& replay = "r") {
  // SendRun returns the upload request, and Answered takes the server's answer and names the next
  // step. The protocol does no input or output of its own for a run; its caller does that.
  OnlineNext next = protocol.Answered(server.Exchange(protocol.SendRun(1, 120, replay)));
  // The limit turns an endless run into a failed check instead of a hanging test. The longest
  // case, 60 tries with a wait after each, needs about 120 steps and stays well below it.
  for (int steps = 0; next != OnlineNext::Done && steps < 1000; ++steps) {
    if (next == OnlineNext::Wait) {
      ++waits;
      // Reports the wait as over without sleeping, so the tests take no real time.
      next = protocol.Waited();
    } else {
      // The step is Send here, and Request() holds what is to go out next.
      next = protocol.Answered(server.Exchange(protocol.Request()));
    }
  }
  EXPECT_EQ(next, OnlineNext::Done);
  return protocol.Status();
}

struct RunCase {
  const char* what;
  std::map<std::string, std::deque<OnlineAnswer>> answers;
  OnlineStatus::Kind kind;
  // 0 stands for no rank, both for a run that is not verified and for a rank of the wrong type.
  std::int64_t rank;
  std::string reason;
  std::string said;  // "" for none
  // Counts the requests for run 5 only, not the upload nor the request for the table's top that
  // follows a verdict.
  int asked;         // the verdict's requests
};

TEST(OnlineRun, EachAnswerOfTheServerLeadsToTheStatusShown) {
  using Kind = OnlineStatus::Kind;
  // The 5 becomes part of the next path, /api/v1/runs/5, which is why the scripts below answer
  // under that key.
  const OnlineAnswer taken = Answer(202, R"({"run":5,"state":"pending"})");
  const OnlineAnswer pending = Answer(200, R"({"state":"pending"})");
  // The common beginning of the lines for an upload that failed. A run that was taken but not
  // named has a different line, because it did reach the server.
  const std::string notSent = kUrl + ": round 1 was not sent: ";
  // A failed upload ends the run at once with one line, while a failed or unreadable verdict is
  // silent and asked for again. In the case with five answers, the first four are no verdict and
  // the fifth is, which makes 5 requests and 4 waits. A reason of 40 characters is cut to 31.
  const std::vector<RunCase> cases = {
      {"verified, with its rank",
       {{"POST /api/v1/runs", {taken}},
        {"GET /api/v1/runs/5", {pending, Answer(200, R"({"state":"verified","rank":3})")}}},
       Kind::Verified,
       3,
       "",
       "",
       2},
      {"rejected, with its reason",
       {{"POST /api/v1/runs", {taken}},
        {"GET /api/v1/runs/5", {Answer(200, R"({"state":"rejected","reason":"checksum"})")}}},
       Kind::Rejected,
       0,
       "checksum",
       "",
       1},
      {"a reason longer than the status holds is cut",
       {{"POST /api/v1/runs", {taken}},
        {"GET /api/v1/runs/5",
         {Answer(200, R"({"state":"rejected","reason":")" + std::string(40, 'x') + "\"}")}}},
       Kind::Rejected,
       0,
       std::string(31, 'x'),
       "",
       1},
      {"a rank that is no number is none",
       {{"POST /api/v1/runs", {taken}},
        {"GET /api/v1/runs/5", {Answer(200, R"({"state":"verified","rank":"3"})")}}},
       Kind::Verified,
       0,
       "",
       "",
       1},
      {"failed and malformed verdicts are asked again",
       {{"POST /api/v1/runs", {taken}},
        {"GET /api/v1/runs/5",
         {Answer(0, "", "Connection reset"), Answer(503, "{}"), Answer(200, "<html>"),
          Answer(200, "[1,2]"), Answer(200, R"({"state":"verified","rank":1})")}}},
       Kind::Verified,
       1,
       "",
       "",
       5},
      {"a verdict that never comes: 60 tries, then offline",
       {{"POST /api/v1/runs", {taken}}, {"GET /api/v1/runs/5", {pending}}},
       Kind::Offline,
       0,
       "",
       "",
       60},
      {"refused by the server: offline, in one line",
       {{"POST /api/v1/runs", {Answer(413, R"({"error":"too large"})")}}},
       Kind::Offline,
       0,
       "",
       notSent + "the server answered 413 (too large)",
       0},
      {"a server that cannot be reached",
       {{"POST /api/v1/runs", {Answer(0, "", "Couldn't connect to server")}}},
       Kind::Offline,
       0,
       "",
       notSent + "the server cannot be reached (Couldn't connect to server)",
       0},
      {"a taken run that names no run",
       {{"POST /api/v1/runs", {Answer(202, R"({"state":"pending"})")}}},
       Kind::Offline,
       0,
       "",
       kUrl + ": round 1 was sent, but the server's answer names no run",
       0},
      {"a taken run whose answer is no JSON",
       {{"POST /api/v1/runs", {Answer(202, "accepted")}}},
       Kind::Offline,
       0,
       "",
       kUrl + ": round 1 was sent, but the server's answer names no run",
       0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    Protocol p;
    // With a token already kept, StartSession needs only a ticket, so the script below has no
    // answer for a registration.
    Write(p.TokenFile(), kUrl + " 畑 " + kToken + "\n");
    ScriptedServer server;
    server.answers = {{"POST /api/v1/tickets", {kTicket}}};
    std::uint32_t seed = 0;
    ASSERT_TRUE(p.protocol.StartSession(server, seed));
    // Forgets the ticket request, so that asked[0] below is the upload.
    server.asked.clear();
    server.answers = c.answers;
    int waits = 0;
    // The replay text holds newlines, quotes and a backslash, which the JSON body has to escape.
    // The check of the body below shows that they come back unchanged.
    const OnlineStatus status = Play(p.protocol, server, waits, "hatakebuster-replay 3\n\"q\"\\\n");
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.rank, c.rank);
    EXPECT_EQ(std::string(status.reason), c.reason);
    // An empty expectation means no line at all, not one empty line. Comparing whole vectors also
    // catches a line too many.
    EXPECT_EQ(p.said, c.said.empty() ? std::vector<std::string>{} : std::vector{c.said});
    EXPECT_EQ(server.Count("GET /api/v1/runs/5"), c.asked);
    // A wait of half a second after every verdict that is none yet.
    const bool judged = c.kind == Kind::Verified || c.kind == Kind::Rejected;
    // For the verified case with one pending answer: 2 requests, of which the last is the verdict,
    // so 1 wait. For the run given up after 60 tries: 60 waits, because the last try is followed
    // by one too and Waited then ends the run.
    EXPECT_EQ(waits, c.asked - (judged ? 1 : 0));
    // The run as sent: the ticket, the round, the score and the replay's text.
    ASSERT_FALSE(server.asked.empty());
    const OnlineRequest& sent = server.asked[0];
    EXPECT_EQ(sent.path, "/api/v1/runs");
    // The upload, which carries the whole replay, gets 30 seconds where the other requests get 10.
    EXPECT_EQ(sent.timeoutSeconds, 30);
    EXPECT_EQ(sent.authorization, "Bearer " + kToken);
    // The ticket goes out as the JSON number 7, although Ticket() gives it as text.
    EXPECT_EQ(nlohmann::json::parse(sent.body),
              nlohmann::json({{"ticket", 7},
                              {"round", 1},
                              {"score", 120},
                              {"replay", "hatakebuster-replay 3\n\"q\"\\\n"}}));
    // From 1 on, as 0 is the upload. This covers the verdict's requests and also the one for the
    // table's top, which these scripts leave to the 404 answer.
    for (std::size_t i = 1; i < server.asked.size(); ++i) {
      EXPECT_EQ(server.asked[i].timeoutSeconds, 10);
      EXPECT_EQ(server.asked[i].authorization, "Bearer " + kToken);
    }
  }
}

// Once judged, the player's best (GET /api/v1/players/{id}) and the table's
// top (GET /api/v1/scores?limit=1) are asked for, each once; an answer that
// fails or says nothing usable leaves its figure unknown (-1), in silence.
struct StandingCase {
  const char* what;
  std::string verdict;  // the body of GET /api/v1/runs/5
  std::deque<OnlineAnswer> player, scores;
  OnlineStatus::Kind kind;
  // -1 rather than 0 means unknown, so a missing figure cannot be taken for a score of 0.
  std::int64_t best, top;
  // In the order sent: the player's request comes before the table's.
  std::vector<std::string> asked;  // after the verdict
};

TEST(OnlineRun, AfterTheVerdictThePlayersBestAndTheTablesTopAreAskedFor) {
  using Kind = OnlineStatus::Kind;
  // The player's number 9 is what makes the request for /players/9 possible. A verdict without it
  // skips straight to the table.
  const std::string verified = R"({"state":"verified","rank":4,"player":9})";
  // Only best.score, 4321, ends up in the status; the rank and the number of runs here are not
  // checked.
  const OnlineAnswer best = Answer(200, R"({"player":9,"runs":3,"best":{"rank":4,"score":4321}})");
  // The top is the score of the first entry, 9870.
  const OnlineAnswer top = Answer(200, R"({"scores":[{"rank":1,"score":9870}],"next":2})");
  const std::string player = "GET /api/v1/players/9?limit=1";
  const std::string table = "GET /api/v1/scores?limit=1";
  // The two figures are independent: one may be missing while the other is known, and neither
  // changes the verdict. Refused as figures are null, a string, a negative number and an entry
  // that is no object. An answer of 503 is not read even though its body holds a score.
  const std::vector<StandingCase> cases = {
      {"verified: both figures",
       verified,
       {best},
       {top},
       Kind::Verified,
       4321,
       9870,
       {player, table}},
      {"rejected: both figures too",
       R"({"state":"rejected","reason":"seed","player":9})",
       {Answer(200, R"({"best":{"score":100}})")},
       {top},
       Kind::Rejected,
       100,
       9870,
       {player, table}},
      {"a player without a verified run, an empty table",
       verified,
       {Answer(200, R"({"best":null})")},
       {Answer(200, R"({"scores":[],"next":null})")},
       Kind::Verified,
       -1,
       -1,
       {player, table}},
      {"a verdict that names no player: the top alone",
       R"({"state":"verified","rank":4})",
       {best},
       {top},
       Kind::Verified,
       -1,
       9870,
       {table}},
      {"failed answers",
       verified,
       {Answer(0, "", "Connection reset")},
       {Answer(503, R"({"scores":[{"score":1}]})")},
       Kind::Verified,
       -1,
       -1,
       {player, table}},
      {"malformed answers",
       verified,
       {Answer(200, R"({"best":{"score":"4321"}})")},
       {Answer(200, R"({"scores":[{"score":-5}]})")},
       Kind::Verified,
       -1,
       -1,
       {player, table}},
      {"answers that are no objects",
       verified,
       {Answer(200, "[1]")},
       {Answer(200, R"({"scores":[7]})")},
       Kind::Verified,
       -1,
       -1,
       {player, table}},
  };
  for (const StandingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Protocol p;
    // No session is started here, so the requests' authorization is not part of this test.
    ScriptedServer server;
    server.answers = {{"POST /api/v1/runs", {Answer(202, R"({"run":5})")}},
                      {"GET /api/v1/runs/5", {Answer(200, c.verdict)}},
                      {"GET /api/v1/players/9?limit=1", c.player},
                      {"GET /api/v1/scores?limit=1", c.scores}};
    // The verdict is the status as soon as it comes, before the figures.
    EXPECT_EQ(p.protocol.Answered(server.Exchange(p.protocol.SendRun(1, 120, "r"))),
              OnlineNext::Send);
    // The answer with the verdict. The checks that follow must come before the loop, which fetches
    // the figures.
    OnlineNext next = p.protocol.Answered(server.Exchange(p.protocol.Request()));
    EXPECT_EQ(p.protocol.Status().kind, c.kind);
    EXPECT_EQ(p.protocol.Status().best, -1);
    // Only Send keeps the loop going, since no waits are expected between the figures. A Wait
    // would end it and fail the check for Done.
    for (int steps = 0; next == OnlineNext::Send && steps < 10; ++steps) {
      next = p.protocol.Answered(server.Exchange(p.protocol.Request()));
    }
    EXPECT_EQ(next, OnlineNext::Done);
    const OnlineStatus& status = p.protocol.Status();
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.best, c.best);
    EXPECT_EQ(status.top, c.top);
    std::vector<std::string> asked;
    // Skips the upload at 0 and the single verdict request at 1.
    for (std::size_t i = 2; i < server.asked.size(); ++i) {
      asked.push_back(std::string(server.asked[i].method) + " " + server.asked[i].path);
      EXPECT_EQ(server.asked[i].timeoutSeconds, 10);
    }
    // Compares the order and the number as well, so a failed figure that was asked for twice would
    // show.
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(p.said.empty());
  }
  // The game's end stops the run between the figures too.
  Protocol p;
  p.protocol.SendRun(1, 10, "r");
  p.protocol.Answered(Answer(202, R"({"run":5})"));
  EXPECT_EQ(p.protocol.Answered(Answer(200, verified)), OnlineNext::Send);
  // Stop comes while the player's best is on its way. That answer is still read, giving 4321, but
  // Done follows instead of the request for the table.
  p.protocol.Stop();
  EXPECT_EQ(p.protocol.Answered(best), OnlineNext::Done);
  EXPECT_EQ(p.protocol.Status().kind, Kind::Verified);
  EXPECT_EQ(p.protocol.Status().best, 4321);
}

TEST(OnlineRun, AfterTheGamesEndWhatIsCutOffSaysNothingAndGoesNoFurther) {
  Protocol p;
  ScriptedServer server;
  p.protocol.SendRun(1, 10, "r");
  // True from SendRun until the upload is answered or, as here, cut off.
  EXPECT_TRUE(p.protocol.Uploading());
  p.protocol.Stop();
  // Without Stop, an upload that fails like this says a line. After Stop the same failure is
  // silent, though the status still becomes Offline.
  EXPECT_EQ(p.protocol.Answered(Answer(0, "", "Callback aborted")), OnlineNext::Done);
  EXPECT_EQ(p.protocol.Status().kind, OnlineStatus::Kind::Offline);
  EXPECT_FALSE(p.protocol.Uploading());
  // A run taken just as the game ends is not asked after.
  Protocol q;
  q.protocol.SendRun(1, 10, "r");
  q.protocol.Stop();
  // Without Stop, this same answer leads to Send, as the third part below shows.
  EXPECT_EQ(q.protocol.Answered(Answer(202, R"({"run":5})")), OnlineNext::Done);
  // Nor one whose verdict is being asked for.
  Protocol r;
  r.protocol.SendRun(1, 10, "r");
  EXPECT_EQ(r.protocol.Answered(Answer(202, R"({"run":5})")), OnlineNext::Send);
  EXPECT_EQ(r.protocol.RunId(), 5);
  EXPECT_EQ(r.protocol.Answered(Answer(200, R"({"state":"pending"})")), OnlineNext::Wait);
  r.protocol.Stop();
  // Stop returns no step itself. It takes effect at the next call, here Waited, which ends the run
  // instead of asking again.
  EXPECT_EQ(r.protocol.Waited(), OnlineNext::Done);
  EXPECT_EQ(r.protocol.Status().kind, OnlineStatus::Kind::Offline);
  EXPECT_TRUE(p.said.empty() && q.said.empty() && r.said.empty());
}

TEST(OnlineRun, ANewRunStartsAfreshWhileTheLastOneWaitsForItsVerdict) {
  Protocol p;
  p.protocol.SendRun(1, 10, "r");
  EXPECT_EQ(p.protocol.Answered(Answer(202, R"({"run":5})")), OnlineNext::Send);
  EXPECT_EQ(p.protocol.Answered(Answer(200, R"({"state":"pending"})")), OnlineNext::Wait);
  // Replaces run 5 without its wait being reported as over. SendRun is thus allowed in the middle
  // of a run and drops what was left of it.
  const OnlineRequest& next = p.protocol.SendRun(2, 20, "s");
  EXPECT_EQ(next.path, "/api/v1/runs");
  EXPECT_EQ(p.protocol.Status().kind, OnlineStatus::Kind::Sending);
  // 0 means that the server has not named the run yet. A leftover 5 would send the next questions
  // after the wrong run.
  EXPECT_EQ(p.protocol.RunId(), 0);
  EXPECT_EQ(p.protocol.Answered(Answer(202, R"({"run":6})")), OnlineNext::Send);
  // The path follows the new answer, so the verdict asked for is that of round 2.
  EXPECT_EQ(p.protocol.Request().path, "/api/v1/runs/6");
}

TEST(OnlineRun, TheEndsWaitInVainIsOneLine) {
  Protocol p;
  // Says its line without looking at the state: no run was sent here, and it speaks all the same.
  // Deciding whether a round is really unsent is up to the caller.
  p.protocol.SayUnsentAtEnd();
  EXPECT_EQ(p.said,
            std::vector<std::string>{
                kUrl + ": the last round was not sent: the server did not answer within 5 s"});
}

TEST(OnlineAnswerText, NamesTheStatusAndTheServersError) {
  // The text shared by the spoken lines: it has neither the URL nor the ending, which the callers
  // add.
  EXPECT_EQ(DescribeOnlineAnswer(Answer(500, R"({"error":"database"})")),
            "the server answered 500 (database)");
  // Without a readable error in the body the brackets are left out altogether.
  EXPECT_EQ(DescribeOnlineAnswer(Answer(404, "")), "the server answered 404");
  // Status 0 means that no answer came, so the transport's own error is shown instead of a number.
  EXPECT_EQ(DescribeOnlineAnswer(Answer(0, "", "no answer within 10 s")),
            "the server cannot be reached (no answer within 10 s)");
}

// The day's challenge asks for a daily ticket and plays only on one: an
// everyday ticket from a server without the challenge leaves it offline.
TEST(OnlineStart, TheDailyChallengeAsksForTheDaysTicketAndTakesNoOther) {
  // The last case sends true in place of the date: the field has to be text, its mere presence is
  // not enough.
  const struct {
    const char* what;
    OnlineAnswer ticket;
    bool started;
  } cases[] = {
      {"a daily ticket",
       Answer(201, R"({"ticket":7,"seed":4000000000,"daily":"2026-12-20","endsMs":1})"), true},
      {"an everyday ticket", kTicket, false},
      {"a day that is no date", Answer(201, R"({"ticket":7,"seed":4000000000,"daily":true})"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Protocol p;
    // Must come before StartSession, which is what sends the choice in the ticket's body.
    p.protocol.ChooseDaily();
    ScriptedServer server;
    server.answers = {{"POST /api/v1/players", {kRegistered}},
                      {"POST /api/v1/tickets", {c.ticket}}};
    std::uint32_t seed = 0;
    EXPECT_EQ(p.protocol.StartSession(server, seed), c.started);
    // A ticket without a day is not asked for a second time.
    ASSERT_EQ(server.Count("POST /api/v1/tickets"), 1);
    for (const OnlineRequest& request : server.asked) {
      if (request.path == "/api/v1/tickets") {
        EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"daily", true}}));
      }
    }
    // Unlike an everyday start, which is silent, a started challenge also says one line, the one
    // naming its day.
    ASSERT_EQ(p.said.size(), 1u);
    EXPECT_EQ(p.said[0], c.started ? kUrl + ": the daily challenge of 2026-12-20"
                                   : kUrl + ": the server has no daily challenge: playing offline");
    // Stays empty when the ticket is refused, so a non-empty day means that the challenge is on.
    EXPECT_EQ(p.protocol.Daily(), c.started ? "2026-12-20" : "");
  }
}

// A race asks for a ticket on the raced run's seed and takes only an answer
// that holds that run, its replay on the ticket's seed and the game's rules;
// a race the server refuses leaves the game offline with the server's word.
TEST(OnlineStart, ARaceTakesTheRacedRunOnTheTicketsSeedOnly) {
  // Builds a small replay whose seed and rules can be set one at a time, so each refused case
  // differs from the accepted one in a single value.
  const auto replayOf = [](const char* seed, const char* rules) {
    return std::string("hatakebuster-replay 3\nrules ") + rules + "\nseed " + seed +
           "\n0 check 0000000000000001\n30 +z\nend 40\n";
  };
  // The ticket's own seed is fixed at 4000000000. A replay with seed 5 therefore disagrees with
  // the ticket even though both arrive in one answer.
  const auto answerOf = [](const std::string& replay, const char* extra = "") {
    nlohmann::json race = {{"run", 12},     {"player", 3}, {"name", "葉"},    {"round", 1},
                           {"score", 1659}, {"rank", 1},   {"replay", replay}};
    nlohmann::json body = {{"ticket", 7}, {"seed", 4000000000u}, {"race", race}};
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses, not text.
    if (std::string(extra) == "no race") body.erase("race");
    return Answer(201, body.dump());
  };
  const struct {
    const char* what;
    const char* asked;
    OnlineAnswer ticket;
    std::string said;  // after the URL and ": "
  } cases[] = {
      {"the leader's run", "leader", answerOf(replayOf("4000000000", "1")),
       "racing run 12 by 葉 (1659, 1位)"},
      {"a run by its number", "12", answerOf(replayOf("4000000000", "1")),
       "racing run 12 by 葉 (1659, 1位)"},
      {"a server that does not race", "best", answerOf("", "no race"),
       "the server does not race runs: playing offline"},
      {"a replay of another seed", "leader", answerOf(replayOf("5", "1")),
       "the raced run is of another seed or other rules than the ticket: playing offline"},
      {"a replay of other rules", "leader", answerOf(replayOf("4000000000", "2")),
       "the raced run is of another seed or other rules than the ticket: playing offline"},
      {"no replay", "leader", answerOf("nonsense"),
       "the server's raced run is malformed (the raced run:1: not a replay: the first line must "
       "be \"hatakebuster-replay 2\" (or 1 or 3)): playing offline"},
      {"a hidden run", "12", Answer(410, R"({"error":"hidden by the moderators"})"),
       "the server answered 410 (hidden by the moderators): playing offline"},
      {"a run not verified", "12", Answer(409, R"({"error":"only a verified run can be raced"})"),
       "the server answered 409 (only a verified run can be raced): playing offline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Protocol p;
    // As with the daily challenge, the choice has to be made before StartSession. It is kept as
    // text, either a word or a number.
    p.protocol.ChooseRace(c.asked);
    ScriptedServer server;
    server.answers = {{"POST /api/v1/players", {kRegistered}},
                      {"POST /api/v1/tickets", {c.ticket}}};
    std::uint32_t seed = 0;
    // The expected result is read from the line itself: only a race that takes place begins with
    // "racing".
    const bool raced = c.said.rfind("racing", 0) == 0;
    EXPECT_EQ(p.protocol.StartSession(server, seed), raced);
    ASSERT_EQ(server.Count("POST /api/v1/tickets"), 1);
    for (const OnlineRequest& request : server.asked) {
      if (request.path == "/api/v1/tickets") {
        // The run's number goes out as the string "12", not as a JSON number, just as it was
        // chosen.
        EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"race", c.asked}}));
      }
    }
    ASSERT_EQ(p.said.size(), 1u);
    EXPECT_EQ(p.said[0], kUrl + ": " + c.said);
    // Race() is null unless the run was taken. The ASSERT also protects the dereference below.
    ASSERT_EQ(p.protocol.Race() != nullptr, raced);
    if (!raced) continue;
    EXPECT_EQ(seed, 4000000000u);
    const RaceRun& run = *p.protocol.Race();
    EXPECT_EQ(run.run, 12);
    EXPECT_EQ(run.rank, 1);
    EXPECT_EQ(run.round, 1);
    EXPECT_EQ(run.score, 1659);
    // Read from the replay's text rather than from the ticket, so together with the seed above it
    // shows that the two agree.
    EXPECT_EQ(run.replay.seed, 4000000000u);
    // From the line "end 40" of the replay, which shows that the text was parsed to its end.
    EXPECT_EQ(run.replay.end, 40);
  }
}

}  // namespace
}  // namespace hb
