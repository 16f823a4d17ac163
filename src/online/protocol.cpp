/*
 * Talks with the server in two ways. Starting a session, linking a device and taking a code block
 * on OnlineTransport::Exchange(), one request after another. A round's run does not wait here:
 * SendRun() prepares the upload in request_, then Answered() and Waited() move stage_ on and tell
 * the client what to do next, so sending and timing stay with the client. Both ways build requests
 * with Call(), which reads token_ at that moment, so the order in which token_ is set or cleared
 * matters.
 */
#include "online/protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "system/files.h"

namespace hb {
namespace {

using Json = nlohmann::json;

// An answer's body as a JSON object; an empty object when it is none.
Json ObjectOf(const std::string& body) {
  // With false as its third argument, parse() gives a discarded value instead of throwing on bad
  // text. That is no object, so an HTML page or an empty body ends as {} and field lookups simply
  // fail.
  Json json = Json::parse(body, nullptr, false);
  return json.is_object() ? json : Json::object();
}

// The text of a field, or empty when it is none or no string.
std::string StringField(const Json& object, const char* name) {
  const auto at = object.find(name);
  return at != object.end() && at->is_string() ? at->get<std::string>() : std::string();
}

// Whether a field holds a whole number within [least, most]; then in value.
bool IntegerField(const Json& object, const char* name, std::int64_t least, std::int64_t most,
                  std::int64_t& value) {
  const auto at = object.find(name);
  if (at == object.end() || !at->is_number_integer()) return false;
  // A non-negative number is parsed as unsigned and may be over INT64_MAX, so it is compared with
  // most before the cast: 2^63 would otherwise turn negative. most itself must not be negative.
  if (at->is_number_unsigned()) {
    const std::uint64_t n = at->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(most)) return false;
    value = static_cast<std::int64_t>(n);
  } else {
    value = at->get<std::int64_t>();
  }
  // value is already written when this check fails: a field of -3 with least 1 returns false and
  // leaves -3 behind.
  return value >= least && value <= most;
}

// A token as the server makes them: 64 lower-case hexadecimal digits.
bool IsToken(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// By default dump() throws on text that is not valid UTF-8; here the bad bytes become U+FFFD and
// the request can still be made.
std::string Text(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The raced run of a ticket's answer, its replay read: on the ticket's seed
// and the game's rules, or false with why.
bool ReadRace(const Json& body, std::uint32_t seed, RaceRun& raced, std::string& why) {
  const auto race = body.find("race");
  if (race == body.end() || !race->is_object()) {
    why = "the server does not race runs";
    return false;
  }
  std::int64_t run = 0, rank = 0, round = 0, score = 0;
  const std::string replay = StringField(*race, "replay");
  std::string error;
  // The chain stops at the first bad field, so error can be filled only when the four numbers were
  // good and the replay itself failed.
  if (!IntegerField(*race, "run", 1, INT64_MAX, run) ||
      !IntegerField(*race, "rank", 0, INT64_MAX, rank) ||
      !IntegerField(*race, "round", 1, INT32_MAX, round) ||
      !IntegerField(*race, "score", 0, INT32_MAX, score) ||
      !ParseReplay(replay, "the raced run", raced.replay, error)) {
    why = "the server's raced run is malformed" + (error.empty() ? "" : " (" + error + ")");
    return false;
  }
  // The race only means something on the raced run's own seed.
  if (raced.replay.seed != seed || raced.replay.rules != kRulesVersion) {
    why = "the raced run is of another seed or other rules than the ticket";
    return false;
  }
  raced.run = run;
  raced.rank = rank;
  // The ranges checked above end at INT32_MAX, so these casts lose nothing.
  raced.round = static_cast<std::int32_t>(round);
  raced.score = static_cast<std::int32_t>(score);
  raced.name = StringField(*race, "name");
  return true;
}

}  // namespace

std::string DescribeOnlineAnswer(const OnlineAnswer& answer) {
  if (answer.status == 0) return "the server cannot be reached (" + answer.error + ")";
  const std::string error = StringField(ObjectOf(answer.body), "error");
  return "the server answered " + std::to_string(answer.status) +
         (error.empty() ? "" : " (" + error + ")");
}

OnlineProtocol::OnlineProtocol(std::string url, std::string name, std::string dataDir,
                               const char* holder, Say say)
    : url_(std::move(url)),
      name_(std::move(name)),
      dataDir_(std::move(dataDir)),
      holder_(holder),
      say_(std::move(say)) {
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
}

void OnlineProtocol::SayLine(const std::string& line) const {
  if (say_) {
    say_(line);
  } else {
    std::fprintf(stderr, "hatakebuster: %s\n", line.c_str());
  }
}

void OnlineProtocol::SayUnsentAtEnd() const {
  SayLine(url_ + ": the last round was not sent: the server did not answer within " +
          std::to_string(kFinishSeconds) + " s");
}

// Returns false so that a caller can end with it directly; why_ is kept for Why().
bool OnlineProtocol::Offline(const std::string& why) {
  why_ = why;
  SayLine(url_ + ": " + why + ": playing offline");
  return false;
}

bool OnlineProtocol::Refused(const std::string& why) {
  why_ = why;
  SayLine(url_ + ": " + why);
  return false;
}

// The authorization is taken from token_ as it is now: a request built before Register() keeps the
// old token, and clearing token_ first is how a request goes out without one.
OnlineRequest OnlineProtocol::Call(const char* method, std::string path, std::string body,
                                   long seconds) const {
  OnlineRequest request;
  request.method = method;
  request.path = std::move(path);
  request.body = std::move(body);
  if (!token_.empty()) request.authorization = "Bearer " + token_;
  request.timeoutSeconds = seconds;
  return request;
}

// seed and ticket_ are set only at the end, once the answer has passed its checks, so a false
// return leaves the caller's seed untouched.
bool OnlineProtocol::StartSession(OnlineTransport& transport, std::uint32_t& seed) {
  // What an interrupted write of the token left beside it goes once, at
  // the start, as the saved files' leftovers do.
  RemoveLeftovers(dataDir_.c_str(), kTokenFileName);
  std::string why;
  if (!LoadToken() && !Register(transport, why)) return Offline(why);
  const std::string ask = TicketAsk();
  const OnlineRequest ticket = Call("POST", "/api/v1/tickets", ask, kRequestSeconds);
  OnlineAnswer answer = transport.Exchange(ticket);
  if (answer.status == 401) {
    // The server no longer knows the token kept: a new registration.
    if (!Register(transport, why)) return Offline(why);
    // The request is built anew because the first one still carries the refused token. A second
    // 401 brings no further registration: it fails the check for 201 and the game plays offline.
    answer = transport.Exchange(Call("POST", "/api/v1/tickets", ask, kRequestSeconds));
  }
  if (answer.status != 201) return Offline(DescribeOnlineAnswer(answer));
  const Json body = ObjectOf(answer.body);
  std::int64_t number = 0;
  std::int64_t seedNumber = 0;
  // The ticket may be any 64-bit number, but the seed must fit in 32 bits, or the cast at the end
  // would change it.
  if (!IntegerField(body, "ticket", INT64_MIN, INT64_MAX, number) ||
      !IntegerField(body, "seed", 0, 0xffffffff, seedNumber)) {
    return Offline("the server's ticket is malformed");
  }
  if (daily_) {
    // A server that does not know the challenge gives an everyday ticket:
    // that is not what the player asked for.
    const auto day = body.find("daily");
    if (day == body.end() || !day->is_string() || day->get<std::string>().size() != 10)
      return Offline("the server has no daily challenge");
    day_ = day->get<std::string>();
    SayLine(url_ + ": the daily challenge of " + day_);
  }
  if (!race_.empty()) {
    if (!ReadRace(body, static_cast<std::uint32_t>(seedNumber), racedRun_, why)) {
      return Offline(why);
    }
    // Set only after ReadRace() succeeds: a failed call may have left racedRun_ partly filled, and
    // Race() must then stay nullptr.
    raced_ = true;
    SayLine(url_ + ": racing run " + std::to_string(racedRun_.run) + " by " + racedRun_.name +
            " (" + std::to_string(racedRun_.score) + ", " + std::to_string(racedRun_.rank) + "位)");
  }
  ticket_ = std::to_string(number);
  seed = static_cast<std::uint32_t>(seedNumber);
  return true;
}

std::string OnlineProtocol::TicketAsk() const {
  if (daily_) return R"({"daily":true})";
  if (race_.empty()) return "{}";
  // A run's id goes as text, like "best": with race_ "42" the body is {"race":"42"}.
  return Text(Json{{"race", race_}});
}

bool OnlineProtocol::KeptLine(std::string& url, std::string& name, std::string& token) const {
  std::FILE* file = OpenFile(JoinFolder(dataDir_, kTokenFileName).c_str(), "r");
  if (file == nullptr) return false;
  char buffer[2048];
  // One byte is held back for the ending zero, so at most 2047 bytes are read.
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[n] = '\0';
  std::string line(buffer);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // "URL NAME TOKEN": the address has no space and the token is the last
  // 64 characters; the name is what is between them.
  const std::size_t space = line.find(' ');
  // For the shortest line, "U N TOKEN", the space is at 1 and the size is 68, which just reaches 1
  // + 67. The check also keeps the unsigned subtractions below from wrapping.
  if (space == std::string::npos || line.size() < space + 2 + 64 + 1) return false;
  token = line.substr(line.size() - 64);
  if (!IsToken(token) || line[line.size() - 65] != ' ') return false;
  url = line.substr(0, space);
  // The name may hold spaces. In "U a b TOKEN" the size is 70 and the first space is at 1, so 70 -
  // 65 - 1 - 1 = 3 characters are taken from 2: "a b".
  name = line.substr(space + 1, line.size() - 65 - space - 1);
  return !name.empty();
}

// The line is read into locals because KeptLine() may write token and still return false; token_
// changes only on a full match.
bool OnlineProtocol::LoadToken() {
  std::string url, name, token;
  // The token kept is for this server and this name only.
  if (!KeptLine(url, name, token) || url != url_ || name != name_) return false;
  token_ = token;
  return true;
}

void OnlineProtocol::KeepToken(const std::string& name) {
  // Written whole, for this user's eyes only.
  const std::string path = JoinFolder(dataDir_, kTokenFileName);
  const std::string line = url_ + " " + name + " " + token_ + "\n";
  const ReplaceResult kept =
      ReplaceWholeFile(path.c_str(), line.data(), line.size(), FileAccess::OwnerOnly);
  // A failed write does not stop the caller: token_ still serves this session, but a later start
  // cannot count on finding it in the file.
  if (kept.cause != nullptr) {
    SayLine(path + ": the online token was not kept: " + kept.cause +
            (kept.error != 0 ? std::string(": ") + std::strerror(kept.error) : std::string()));
  }
}

bool OnlineProtocol::LinkCode(OnlineTransport& transport, std::string& code) {
  RemoveLeftovers(dataDir_.c_str(), kTokenFileName);
  std::string url, name, token;
  // An empty name_ accepts whichever player the file keeps for this server; a name that was given
  // must match.
  if (!KeptLine(url, name, token) || url != url_ || (!name_.empty() && name != name_)) {
    return Refused("this " + holder_ + " holds no token" +
                   (name_.empty() ? std::string() : " for " + name_) +
                   " to link another device with: play online here first");
  }
  token_ = token;
  const OnlineAnswer answer =
      transport.Exchange(Call("POST", "/api/v1/players/me/codes", "", kRequestSeconds));
  if (answer.status == 401)
    return Refused("the server no longer knows this " + holder_ + "'s token for " + name);
  if (answer.status != 201) return Refused(DescribeOnlineAnswer(answer));
  const Json body = ObjectOf(answer.body);
  code = StringField(body, "code");
  std::int64_t seconds = 0;
  // The form is four characters, a dash and four more, as in ABCD-EFGH. code is already written
  // here, so a caller may use it only on true.
  if (code.size() != 9 || code[4] != '-' || !IntegerField(body, "seconds", 1, 86400, seconds))
    return Refused("the server's code is malformed");
  // The division rounds down: 600 seconds are said as 10 minutes, 90 as 1.
  SayLine(url_ + ": the code for " + name + " is " + code + ", for " +
          std::to_string(seconds / 60) + " minutes: enter it on the other device");
  return true;
}

bool OnlineProtocol::UseCode(OnlineTransport& transport, const std::string& code, bool replace,
                             std::string& taken) {
  RemoveLeftovers(dataDir_.c_str(), kTokenFileName);
  std::string url, name, token;
  // A well-formed token line stops this even when it is for the same server and name; an absent or
  // malformed file does not.
  if (KeptLine(url, name, token) && !replace) {
    // The code is not used: the token kept is never lost without a word.
    return Refused("this " + holder_ + " keeps the token of " + name + " at " + url +
                   ", which a code would replace: confirm with --replace (" + name +
                   " then plays only where another device keeps its token)");
  }
  // The request carries the code and no token. If it fails, token_ stays empty, but the file keeps
  // its line.
  token_.clear();
  const OnlineAnswer answer = transport.Exchange(
      Call("POST", "/api/v1/devices", Text(Json{{"code", code}}), kRequestSeconds));
  if (answer.status != 201) return Refused(DescribeOnlineAnswer(answer));
  const Json body = ObjectOf(answer.body);
  const std::string given = StringField(body, "token");
  const std::string player = StringField(body, "name");
  // The name goes into a file kept as one line, so a newline in it is refused.
  if (!IsToken(given) || player.empty() || player.find('\n') != std::string::npos)
    return Refused("the server's answer is malformed");
  // token_ comes before KeepToken(), which writes it to the file. name_ becomes the name the
  // server gave, which may differ from the one passed to the constructor.
  token_ = given;
  name_ = taken = player;
  KeepToken(player);
  SayLine(url_ + ": this " + holder_ + " now plays as " + player + " (--online " + url_ +
          " --name " + player + ")");
  return true;
}

bool OnlineProtocol::Register(OnlineTransport& transport, std::string& why) {
  // Cleared first, so that Call() sends no authorization and a failed registration leaves no old
  // token in memory.
  token_.clear();
  // Counts attempts, not successes: a name already taken counts too.
  ++registrations_;
  const OnlineAnswer answer = transport.Exchange(
      Call("POST", "/api/v1/players", Text(Json{{"name", name_}}), kRequestSeconds));
  if (answer.status == 409) {
    why = "the name " + name_ + " is taken, and this " + holder_ + " holds no token for it";
    return false;
  }
  if (answer.status != 201) {
    why = DescribeOnlineAnswer(answer);
    return false;
  }
  const std::string token = StringField(ObjectOf(answer.body), "token");
  if (!IsToken(token)) {
    why = "the server's token is malformed";
    return false;
  }
  token_ = token;
  KeepToken(name_);
  return true;
}

// The request returned is request_ itself, which later steps overwrite, so the client must be done
// with it before it calls Answered().
const OnlineRequest& OnlineProtocol::SendRun(std::int32_t round, std::int32_t score,
                                             const std::string& replay) {
  // ordered_json keeps the fields in the order they are added; plain json would sort them by name
  // and put the replay first.
  nlohmann::ordered_json body;
  // ticket_ is made by std::to_string, so stoll() can read it back; while no ticket is held it is
  // empty and 0 is sent.
  body["ticket"] = std::stoll(ticket_.empty() ? "0" : ticket_);
  body["round"] = round;
  body["score"] = score;
  body["replay"] = replay;
  request_ = Call("POST", "/api/v1/runs",
                  body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  kRunSeconds);
  stage_ = Stage::Uploading;
  round_ = round;
  runId_ = 0;
  asked_ = 0;
  // A fresh status, so that the last run's rank, reason and scores do not show under this one.
  status_ = OnlineStatus{};
  status_.kind = OnlineStatus::Kind::Sending;
  return request_;
}

// Once the stage is Idle, a late Answered() or Waited() returns Done and leaves status_ alone.
OnlineNext OnlineProtocol::Finished(OnlineStatus::Kind kind) {
  stage_ = Stage::Idle;
  status_.kind = kind;
  return OnlineNext::Done;
}

// stage_ alone tells which request an answer belongs to, so the client must hand over one answer
// for each request, in order.
OnlineNext OnlineProtocol::Answered(const OnlineAnswer& answer) {
  if (stage_ == Stage::Uploading) {
    if (answer.status != 202) {
      // Cut off at the game's end, which has said so.
      if (!stopped_) {
        SayLine(url_ + ": round " + std::to_string(round_) +
                " was not sent: " + DescribeOnlineAnswer(answer));
      }
      return Finished(OnlineStatus::Kind::Offline);
    }
    if (!IntegerField(ObjectOf(answer.body), "run", 1, INT64_MAX, runId_)) {
      // IntegerField() may have written a number below 1, while RunId() promises 0 for a run
      // without one.
      runId_ = 0;
      if (!stopped_) {
        SayLine(url_ + ": round " + std::to_string(round_) +
                " was sent, but the server's answer names no run");
      }
      return Finished(OnlineStatus::Kind::Offline);
    }
    // The verdict comes within moments; asked for twice a second for 30 s.
    stage_ = Stage::Asking;
    // This first question counts as a try. Waited() raises the count up to 60 and gives up after
    // the wait that follows the 60th: 60 waits of 500 ms are 30 s, plus the time of the requests.
    asked_ = 1;
    request_ = Call("GET", "/api/v1/runs/" + std::to_string(runId_), "", kRequestSeconds);
    // After Stop() the verdict is not asked for, so a run the server did take still ends as
    // Offline.
    return stopped_ ? Finished(OnlineStatus::Kind::Offline) : OnlineNext::Send;
  }
  if (stage_ == Stage::Best || stage_ == Stage::Top) return Standing(answer);
  if (stage_ != Stage::Asking) return OnlineNext::Done;
  // The answer's status is not looked at: an error or a timeout has no known state, falls through
  // to Wait and costs one try.
  const Json verdict = ObjectOf(answer.body);
  const std::string state = StringField(verdict, "state");
  std::int64_t player = 0;
  // Without a usable player number, 0 makes Judged() skip the player's best and go straight to the
  // table's top.
  if (!IntegerField(verdict, "player", 1, INT64_MAX, player)) player = 0;
  if (state == "verified") {
    std::int64_t rank = 0;
    if (!IntegerField(verdict, "rank", INT64_MIN, INT64_MAX, rank)) rank = 0;
    status_.rank = rank;
    return Judged(OnlineStatus::Kind::Verified, player);
  }
  if (state == "rejected") {
    // reason is a fixed array: a longer text is cut to fit, with room kept for the ending zero.
    std::snprintf(status_.reason, sizeof status_.reason, "%s",
                  StringField(verdict, "reason").c_str());
    return Judged(OnlineStatus::Kind::Rejected, player);
  }
  // Not yet judged, or no answer that says: asked again after a while.
  return OnlineNext::Wait;
}

OnlineNext OnlineProtocol::Judged(OnlineStatus::Kind kind, std::int64_t player) {
  // The verdict shows at once; the player's best and the table's top follow.
  status_.kind = kind;
  // A stopped game keeps the verdict and leaves out the two requests for scores.
  if (stopped_) return Finished(kind);
  if (player > 0) {
    stage_ = Stage::Best;
    request_ =
        Call("GET", "/api/v1/players/" + std::to_string(player) + "?limit=1", "", kRequestSeconds);
  } else {
    stage_ = Stage::Top;
    request_ = Call("GET", "/api/v1/scores?limit=1", "", kRequestSeconds);
  }
  return OnlineNext::Send;
}

OnlineNext OnlineProtocol::Standing(const OnlineAnswer& answer) {
  // Either answer may fail or be malformed: its figure is then not shown.
  const Json body = answer.status == 200 ? ObjectOf(answer.body) : Json::object();
  if (stage_ == Stage::Best) {
    // On the empty object of a failed answer find() gives end(), so a failure and a missing field
    // take the same path.
    const auto best = body.find("best");
    std::int64_t score = 0;
    if (best != body.end() && best->is_object() &&
        IntegerField(*best, "score", 0, INT64_MAX, score)) {
      status_.best = score;
    }
    if (stopped_) return Finished(status_.kind);
    stage_ = Stage::Top;
    request_ = Call("GET", "/api/v1/scores?limit=1", "", kRequestSeconds);
    return OnlineNext::Send;
  }
  const auto rows = body.find("scores");
  std::int64_t score = 0;
  // The order of the tests matters: front() on an empty array is undefined, so emptiness is ruled
  // out before it is called.
  if (rows != body.end() && rows->is_array() && !rows->empty() && rows->front().is_object() &&
      IntegerField(rows->front(), "score", 0, INT64_MAX, score)) {
    status_.top = score;
  }
  // The kind is handed back unchanged, so the verdict stands whatever became of the scores.
  return Finished(status_.kind);
}

OnlineNext OnlineProtocol::Waited() {
  if (stage_ != Stage::Asking) return OnlineNext::Done;
  if (stopped_ || asked_ >= kVerdictTries) return Finished(OnlineStatus::Kind::Offline);
  // request_ still holds the question made in Answered(), so Send repeats it as it is.
  ++asked_;
  return OnlineNext::Send;
}

}  // namespace hb
