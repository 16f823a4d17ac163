// The online protocol, written once for both clients: a session's start (the
// token kept in the token file or a registration, then a ticket, registering
// again once when the server no longer knows the token), a round's run (sent,
// then its verdict asked for twice a second for 30 s), what every answer
// means, the limits and the one-line messages. The clients bring the
// transport: libcurl on a thread of its own (curl_client.cpp) or the
// browser's fetch (web_client.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "online/online.h"

namespace hb {

// One request to the server.
struct OnlineRequest {
  const char* method = "GET";  // "GET" or "POST"
  std::string path;            // below the server's URL: "/api/v1/..."
  std::string body;            // JSON; POST only
  std::string authorization;   // "Bearer TOKEN", or empty for none
  long timeoutSeconds = 10;    // for the whole request
};

// Its answer: status 0 when none came, with why in error.
struct OnlineAnswer {
  long status = 0;
  std::string body;
  std::string error;
};

// Sends one request and waits for its answer: the session's start, before
// frame 0, where the game may wait.
class OnlineTransport {
 public:
  virtual ~OnlineTransport() = default;
  virtual OnlineAnswer Exchange(const OnlineRequest& request) = 0;
};

// What the client does once a run's request is answered or its wait is over.
enum class OnlineNext {
  Send,  // send Request() and hand its answer to Answered()
  Wait,  // wait kVerdictWaitMs, then call Waited()
  Done,  // Status() is the run's
};

class OnlineProtocol {
 public:
  // The limits: seconds for a request, for a run's upload and for a
  // connection; the verdict's tries and the wait between them; the most the
  // game's end waits for a run still on its way.
  static constexpr long kRequestSeconds = 10;
  static constexpr long kRunSeconds = 30;
  static constexpr long kConnectSeconds = 5;
  static constexpr int kVerdictTries = 60;
  static constexpr int kVerdictWaitMs = 500;
  static constexpr int kFinishSeconds = 5;
  // The token file, beside the saved files: "URL NAME TOKEN" on one line.
  static constexpr const char* kTokenFileName = "online-token";

  // A line for the player, without the program's name in front.
  using Say = std::function<void(const std::string& line)>;
  // `holder` names what keeps the token in the message of a name taken
  // ("machine", "browser"); `say` gets each line (by default on stderr).
  OnlineProtocol(std::string url, std::string name, std::string dataDir, const char* holder,
                 Say say = nullptr);

  // The server's address, without a '/' at its end.
  const std::string& Url() const { return url_; }

  // Before frame 0: the token (kept, or a registration written to the
  // token file), then a ticket, whose seed the session plays. False when
  // the game must play offline, having said why in one line (Why()).
  bool StartSession(OnlineTransport& transport, std::uint32_t& seed);
  const std::string& Why() const { return why_; }
  const std::string& Ticket() const { return ticket_; }
  // Before StartSession: ask for a daily ticket (the day's seed); Daily()
  // is then the day the server gave ("YYYY-MM-DD").
  void ChooseDaily() { daily_ = true; }
  const std::string& Daily() const { return day_; }
  int Registrations() const { return registrations_; }
  // Before StartSession: ask for a ticket on the seed of a verified run
  // ("best", "leader" or a run's id); Race() is then that run, its replay
  // read, and nullptr before or without a race.
  void ChooseRace(std::string run) { race_ = std::move(run); }
  const RaceRun* Race() const { return raced_ ? &racedRun_ : nullptr; }

  // A second device, instead of a session. LinkCode: a one-time code for
  // the player this machine keeps a token for at the server (the name given,
  // or the one kept), said with how long it lasts. UseCode: the name a code
  // made on another device gives, taken for this machine, its own token
  // kept in the token file; a token kept for another name or server is
  // replaced only when `replace`. False when not done, having said why in
  // one line.
  bool LinkCode(OnlineTransport& transport, std::string& code);
  bool UseCode(OnlineTransport& transport, const std::string& code, bool replace,
               std::string& name);

  // A round's run, from its first request to its verdict: SendRun() makes
  // the upload, Request(); each answer goes to Answered(), each wait's end
  // to Waited(), until they say Done. A new run starts afresh.
  const OnlineRequest& SendRun(std::int32_t round, std::int32_t score, const std::string& replay);
  OnlineNext Answered(const OnlineAnswer& answer);
  OnlineNext Waited();
  const OnlineRequest& Request() const { return request_; }
  // Whether the run's upload has not been answered yet.
  bool Uploading() const { return stage_ == Stage::Uploading; }
  // The run's number on the server, once its upload is taken (0 before).
  std::int64_t RunId() const { return runId_; }
  // Done: verified, rejected or offline. The verdict is there as soon as it
  // is known, before the best and top scores that follow it: a client may
  // show Status() after every step.
  const OnlineStatus& Status() const { return status_; }

  // The game has ended: what is cut off now is lost without a word, and
  // the run goes no further. Any thread may call it.
  void Stop() { stopped_ = true; }
  // The game's end waited kFinishSeconds for a run in vain.
  void SayUnsentAtEnd() const;

 private:
  // A run goes from its upload to its verdict, then to the player's best
  // and the table's top score.
  enum class Stage { Idle, Uploading, Asking, Best, Top };
  bool Offline(const std::string& why);
  bool Refused(const std::string& why);
  bool LoadToken();
  std::string TicketAsk() const;
  bool Register(OnlineTransport& transport, std::string& why);
  // The token file's line: its server, name and token; false for none.
  bool KeptLine(std::string& url, std::string& name, std::string& token) const;
  // Writes the token file's line for `name` and token_, saying so if it fails.
  void KeepToken(const std::string& name);
  OnlineRequest Call(const char* method, std::string path, std::string body, long seconds) const;
  OnlineNext Finished(OnlineStatus::Kind kind);
  OnlineNext Judged(OnlineStatus::Kind kind, std::int64_t player);
  OnlineNext Standing(const OnlineAnswer& answer);
  void SayLine(const std::string& line) const;

  std::string url_, name_, dataDir_, holder_;
  Say say_;
  std::string token_, ticket_, why_;
  bool daily_ = false;
  std::string day_;
  std::string race_;
  bool raced_ = false;
  RaceRun racedRun_;
  int registrations_ = 0;
  std::atomic<bool> stopped_{false};
  Stage stage_ = Stage::Idle;
  std::int32_t round_ = 0;
  std::int64_t runId_ = 0;
  int asked_ = 0;
  OnlineRequest request_;
  OnlineStatus status_;
};

// A server's answer in one phrase: "the server answered 500 (database)",
// "the server cannot be reached (...)".
std::string DescribeOnlineAnswer(const OnlineAnswer& answer);

}  // namespace hb
