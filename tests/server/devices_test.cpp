// A second device: codes as typed, and on each backend a real server's
// codes (once, for ten minutes, the last one only, tried at a bounded
// rate), the devices' own tokens revoked apart, a banned player's codes and
// devices, and the operators' revoke of them all.
#include "server/devices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "server/moderation.h"
#include "server/request_bodies.h"
#include "server/tokens.h"
#include "server_fixture.h"
#include "support/scratch_dir.h"
#include "test_backend.h"

namespace hb::server {
namespace {

using testing::ScratchDir;

// Both directions are tried: a generated code must pass the normaliser with just its hyphen lost,
// and hand-typed spellings must come out as the eight characters or as nothing.
TEST(LinkCodes, AreTwoGroupsOfUnambiguousCharactersReadAsTyped) {
  std::set<std::string> codes;
  for (int i = 0; i < 200; ++i) {
    const std::string code = NewLinkCode();
    // Four characters, a hyphen and four more make nine. The check stops the test because the
    // index and the substr(5) below need that length.
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    for (const char c : code.substr(0, 4) + code.substr(5))
      EXPECT_NE(std::string(kLinkCodeAlphabet).find(c), std::string::npos) << code;
    EXPECT_EQ(NormaliseLinkCode(code), code.substr(0, 4) + code.substr(5));
    codes.insert(code);
  }
  // A set drops duplicates, so a single repeated code among the 200 would leave fewer entries.
  EXPECT_EQ(codes.size(), 200u);
  // Spaces and hyphens are dropped wherever they stand and letters are raised, so " ab cd ef gh "
  // becomes ABCDEFGH. Seven or nine characters fail, as do 0, O, 1 and I, an underscore, a tab and
  // a full-width letter: these are refused, not skipped or replaced.
  const struct {
    const char* typed;
    const char* code;  // nullptr: not a code
  } cases[] = {
      {"ABCD-EFGH", "ABCDEFGH"},     {"abcd-efgh", "ABCDEFGH"},
      {" ab cd ef gh ", "ABCDEFGH"}, {"ABCDEFGH", "ABCDEFGH"},
      {"2345-6789", "23456789"},     {"--ABCD--EFGH--", "ABCDEFGH"},
      {"ABCD-EFG", nullptr},         {"ABCD-EFGHJ", nullptr},
      {"ABCD-EFG0", nullptr},        {"ABCD-EFGO", nullptr},
      {"ABCD-EFG1", nullptr},        {"ABCD-EFGI", nullptr},
      {"ABCD_EFGH", nullptr},        {"", nullptr},
      {"ＡBCD-EFGH", nullptr},       {"ABCD\tEFGH", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> code = NormaliseLinkCode(c.typed);
    if (c.code == nullptr)
      EXPECT_FALSE(code.has_value()) << c.typed;
    else
      EXPECT_EQ(code.value_or("(none)"), c.code) << c.typed;
  }
  // The explicit length of 9 keeps the NUL inside the string. Without it the literal would end at
  // ABCD and be refused for being short, which proves nothing about the NUL.
  EXPECT_FALSE(NormaliseLinkCode(std::string("ABCD\0EFGH", 9)).has_value());
  // The body: a code in a string, nothing else.
  std::string code, error;
  // The body's code is handed out already normalised, so a caller gets WXYZ2345 for wxyz-2345.
  EXPECT_TRUE(ParseCodeBody(R"({"code": "wxyz-2345"})", code, error));
  EXPECT_EQ(code, "WXYZ2345");
  for (const char* bad : {"", "[]", R"({"code": 12345678})", R"({"code": "WXYZ"})", R"({})"}) {
    EXPECT_FALSE(ParseCodeBody(bad, code, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// The parameter is the backend's name. The fixture works out where that backend's storage is, and
// each test then starts its own server on it through Start().
class DevicesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    where_ = BackendWhere(GetParam(), scratch_.Path(), why);
    // An empty place means that this backend cannot be used here, with the reason in `why`. A skip
    // in SetUp also keeps the test's body from running.
    if (where_.empty()) GTEST_SKIP() << why;
    // Name() appends this number to the players' names, so a name expected in an answer has to go
    // through Name() too.
    suffix_ = std::to_string(OwnRulesVersion());
  }

  // With the default of 0 the tests are not held to the tries limit: the eight simultaneous uses
  // in the race test would not fit into a burst of five. The limit's own test passes a rate.
  std::unique_ptr<LiveServer> Start(double ratePerMinute = 0) {
    ServerConfig config = LiveServer::Unjudged();
    config.ratePerMinute = ratePerMinute;
    return std::make_unique<LiveServer>(where_, config);
  }
  std::string Name(const std::string& name) const { return name + suffix_; }
  // Makes a code as the device that holds `token`. A failure is recorded with EXPECT, since ASSERT
  // cannot be used in a function that returns a value, and the code is then empty if the answer
  // has none.
  static std::string Code(LiveServer& server, const std::string& token) {
    const Reply reply = server.Post("/api/v1/players/me/codes", "", token);
    EXPECT_EQ(reply.status, 201) << reply.text;
    return reply.body.value("code", "");
  }
  // No token is sent: the new device has none yet, and the code alone says which player it joins.
  static Reply Use(LiveServer& server, const std::string& code) {
    return server.Post("/api/v1/devices", json{{"code", code}}.dump());
  }
  // Serves as the probe for a token's standing: 201 while it works, 401 once it is revoked, 403
  // while its player is banned. It is no mere read, for a success opens a ticket.
  static int TicketStatus(LiveServer& server, const std::string& token) {
    return server.Post("/api/v1/tickets", "{}", token).status;
  }
  // The devices as (id, this one) pairs.
  static std::vector<std::pair<std::int64_t, bool>> DeviceList(LiveServer& server,
                                                               const std::string& token) {
    const Reply reply = server.Get("/api/v1/players/me/devices", token);
    EXPECT_EQ(reply.status, 200) << reply.text;
    std::vector<std::pair<std::int64_t, bool>> list;
    // A missing field turns into -1 or false, so a malformed entry shows up as a difference in the
    // caller's comparison.
    for (const json& d : reply.body.value("devices", json::array()))
      list.emplace_back(d.value("device", std::int64_t{-1}), d.value("this", false));
    return list;
  }

  ScratchDir scratch_;
  std::string where_;
  std::string suffix_;
};

TEST_P(DevicesTest, ACodeGivesASecondDeviceItsOwnTokenOnceAndEachIsRevokedAlone) {
  const auto server = Start();
  const std::string first = server->Register(Name("Tamago"));
  // The storage finds a player by the token's hash, not by the token itself. 0 stands for nobody
  // found and ends the test on the next line.
  const std::int64_t player = server->storage().PlayerByTokenHash(HashToken(first)).value_or(0);
  ASSERT_NE(player, 0);

  const std::string code = Code(*server, first);
  const Reply linked = Use(*server, code);
  ASSERT_EQ(linked.status, 201) << linked.text;
  EXPECT_EQ(linked.body.value("player", std::int64_t{0}), player);
  EXPECT_EQ(linked.body.value("name", ""), Name("Tamago"));
  const std::string second = linked.body.value("token", "");
  const std::int64_t device = linked.body.value("device", std::int64_t{0});
  EXPECT_EQ(second.size(), 64u);
  EXPECT_NE(second, first);
  // Number 0 belongs to the device that registered, as the DELETE of devices/0 further down shows,
  // so a linked device must be numbered above it.
  EXPECT_GT(device, 0);

  // Used once: the same code again, typed in lower case, is refused.
  std::string lower = code;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, and a plain char may be negative.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Reply again = Use(*server, lower);
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.body.value("error", ""),
            "this code has been used: make a new one on the other device");

  // Both play as the one player; each knows which device it is; the second
  // started a round, the first not since the list began.
  EXPECT_EQ(TicketStatus(*server, second), 201);
  // Whole lists are compared, so the order counts as well: the registering device comes first, and
  // the `this` mark moves with the token that asks.
  EXPECT_EQ(DeviceList(*server, first),
            (std::vector<std::pair<std::int64_t, bool>>{{kFirstDevice, true}, {device, false}}));
  EXPECT_EQ(DeviceList(*server, second),
            (std::vector<std::pair<std::int64_t, bool>>{{kFirstDevice, false}, {device, true}}));
  const json listed = server->Get("/api/v1/players/me/devices", second).body["devices"];
  EXPECT_GT(listed[0].value("createdMs", std::int64_t{0}), 0);
  EXPECT_GT(listed[1].value("usedMs", std::int64_t{0}), 0);

  // Another player cannot see or revoke them.
  const std::string other = server->Register(Name("Nasu"));
  EXPECT_EQ(server->Delete("/api/v1/players/me/devices/" + std::to_string(device), other).status,
            404);
  EXPECT_EQ(DeviceList(*server, other),
            (std::vector<std::pair<std::int64_t, bool>>{{kFirstDevice, true}}));

  // The second revokes the first: the first is unknown, the second plays on.
  EXPECT_EQ(server->Delete("/api/v1/players/me/devices/0", second).status, 200);
  EXPECT_EQ(server->Delete("/api/v1/players/me/devices/0", second).status, 404);
  EXPECT_EQ(TicketStatus(*server, first), 401);
  EXPECT_EQ(server->Post("/api/v1/players/me/codes", "", first).status, 401);
  EXPECT_EQ(TicketStatus(*server, second), 201);
  EXPECT_EQ(DeviceList(*server, second),
            (std::vector<std::pair<std::int64_t, bool>>{{device, true}}));
  EXPECT_EQ(TicketStatus(*server, other), 201);

  // A third device from the second, then the second revokes itself.
  const Reply third = Use(*server, Code(*server, second));
  ASSERT_EQ(third.status, 201) << third.text;
  const std::string thirdToken = third.body.value("token", "");
  EXPECT_EQ(server->Delete("/api/v1/players/me/devices/" + std::to_string(device), second).status,
            200);
  EXPECT_EQ(TicketStatus(*server, second), 401);
  EXPECT_EQ(TicketStatus(*server, thirdToken), 201);
  EXPECT_EQ(server->Delete("/api/v1/players/me/devices/x", thirdToken).status, 404);
}

TEST_P(DevicesTest, ACodeLastsTenMinutesAndANewOneReplacesTheLast) {
  const auto server = Start();
  const std::string token = server->Register(Name("Daikon"));
  const std::string replaced = Code(*server, token);
  const std::string code = Code(*server, token);
  EXPECT_NE(code, replaced);
  // A replaced code is unknown (404), unlike a used or an expired one, which is still recognised
  // and answered with 410 and its reason.
  EXPECT_EQ(Use(*server, replaced).status, 404);
  server->Advance(kLinkCodeLifetimeMs - 2000);
  EXPECT_EQ(Use(*server, code).status, 201);
  // This code is made after the clock was moved, so its lifetime counts from here and the full
  // step below is what ends it.
  const std::string late = Code(*server, token);
  server->Advance(kLinkCodeLifetimeMs);
  const Reply expired = Use(*server, late);
  EXPECT_EQ(expired.status, 410);
  EXPECT_EQ(expired.body.value("error", ""),
            "this code has expired: make a new one on the other device");
}

// The refusals of the devices' limits the server has counted.
long DeviceRefusals(LiveServer& server) {
  // The counter is read from the metrics text. The name searched for ends in a space, so the
  // number follows it directly and atol stops at the line's end; a missing counter gives -1.
  const std::string metrics = server.Get("/metrics").text;
  const std::string name = R"(hatakebuster_rate_limit_refusals_total{limit="devices"} )";
  const std::size_t at = metrics.find(name);
  return at == std::string::npos ? -1 : std::atol(metrics.c_str() + at + name.size());
}

TEST_P(DevicesTest, WrongCodesAreRefusedAndEveryTryCountsAgainstTheLimit) {
  const auto server = Start(60);
  const std::string token = server->Register(Name("Ninjin"));
  const std::string code = Code(*server, token);
  const long before = DeviceRefusals(*server);
  // Five tries a minute from one address (a burst of five), right or wrong,
  // well formed or not; then even the right code waits.
  const Reply malformed = server->Post("/api/v1/devices", R"({"code": "ABCD-EFG0"})");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(malformed.body.value("error", ""),
            "\"code\" is not a code: 8 letters and digits, as ABCD-EFGH");
  EXPECT_EQ(server->Post("/api/v1/devices", "not json").status, 400);
  // Changing one character to another of the alphabet keeps the code well formed, so it is looked
  // up and gets 404 instead of the 400 for a malformed one.
  std::string wrong = code;
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Use(*server, wrong).status, 404);
  EXPECT_EQ(Use(*server, wrong).status, 429);
  EXPECT_EQ(Use(*server, code).status, 429);
  // Two malformed bodies and three wrong codes use up the five tries. The sixth and seventh
  // requests are the two refusals counted here.
  EXPECT_EQ(DeviceRefusals(*server), before + 2);
  // A minute brings tries back and is well within the code's ten minutes. The refused attempt with
  // the right code did not use it up.
  server->Advance(60000);
  EXPECT_EQ(Use(*server, code).status, 201);
}

TEST_P(DevicesTest, ACodeUsedByManyAtOnceLinksOneDevice) {
  const auto server = Start();
  const std::string code = Code(*server, server->Register(Name("Kabu")));
  std::atomic<int> linked{0}, used{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread has a client of its own, so the requests really compete. The locals captured by
    // reference stay alive because the threads are joined before the test ends.
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", server->port());
      const auto result =
          client.Post("/api/v1/devices", json{{"code", code}}.dump(), "application/json");
      if (result && result->status == 201) ++linked;
      if (result && result->status == 410) ++used;
    });
  }
  for (std::thread& t : threads) t.join();
  // One 201 and seven 410 add up to the eight threads. A lost connection or another status would
  // be counted in neither and break the sum.
  EXPECT_EQ(linked.load(), 1);
  EXPECT_EQ(used.load(), 7);
}

TEST_P(DevicesTest, ABannedPlayersCodesAndDevicesAreRefusedAndRevokeForgetsThemAll) {
  const auto server = Start();
  const std::string first = server->Register(Name("Gobou"));
  const std::int64_t player = server->storage().PlayerByTokenHash(HashToken(first)).value_or(0);
  const Reply linked = Use(*server, Code(*server, first));
  ASSERT_EQ(linked.status, 201);
  const std::string second = linked.body.value("token", "");
  // Made before the ban and left unused, to see below that the ban blocks it without consuming it.
  const std::string code = Code(*server, first);
  const auto moderate = [&](const char* action) {
    // At the time the moderation tests give theirs: they share the audit.
    return Moderate(server->storage(), {action, player, "", "test"}, 1766000000000).outcome;
  };

  ASSERT_EQ(moderate("ban"), ModerationResult::kDone);
  for (const std::string& token : {first, second}) {
    EXPECT_EQ(TicketStatus(*server, token), 403);
    EXPECT_EQ(server->Post("/api/v1/players/me/codes", "", token).status, 403);
    EXPECT_EQ(server->Get("/api/v1/players/me/devices", token).status, 403);
  }
  const Reply refused = Use(*server, code);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body.value("error", ""), "this player is banned");

  // Lifting the ban brings both tokens back as they were, so a ban does not remove devices. A
  // revoke, further down, does.
  ASSERT_EQ(moderate("unban"), ModerationResult::kDone);
  EXPECT_EQ(TicketStatus(*server, first), 201);
  EXPECT_EQ(TicketStatus(*server, second), 201);
  EXPECT_EQ(Use(*server, code).status, 201);  // not used by the refusal

  // A revoke must also reach a code that is still waiting, or it could bring a device back
  // afterwards. It becomes unknown (404), not used or expired.
  const std::string unused = Code(*server, second);
  ASSERT_EQ(moderate("revoke"), ModerationResult::kDone);
  EXPECT_EQ(TicketStatus(*server, first), 401);
  EXPECT_EQ(TicketStatus(*server, second), 401);
  EXPECT_EQ(Use(*server, unused).status, 404);
  ASSERT_EQ(moderate("delete"), ModerationResult::kDone);
}

// Each TEST_P above runs once for each of the two names, and the lambda puts the name at the end
// of the test's own, so a failure tells its backend.
INSTANTIATE_TEST_SUITE_P(Backend, DevicesTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace hb::server
