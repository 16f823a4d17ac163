// Online play: the interface through which the program plays for the online
// score table. The program knows no network; the entry point hands it a
// client (curl_client.h, web_client.h), which talks to the server in the
// background so that no frame ever waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/online_status.h"
#include "replay/replay_file.h"

namespace hb {

// The verified run a session races (--race): the server's figures of it and
// its replay, from frame 0 of its session to the end of its round.
struct RaceRun {
  std::int64_t run = 0;
  std::int64_t rank = 0;  // its place in the table when the ticket was given
  std::int32_t round = 0;
  std::int32_t score = 0;
  std::string name;
  Replay replay;
};

class OnlineClient {
 public:
  virtual ~OnlineClient() = default;
  // Before frame 0: registers the player if it has no token yet, and takes a
  // ticket. False (and one line on stderr) when the game must play offline.
  virtual bool StartSession(std::uint32_t& seed) = 0;
  // Before StartSession: the session plays the day's challenge, on a daily
  // ticket, whose seed is the day's.
  virtual void ChooseDaily() = 0;
  // Before StartSession: the session races a verified run ("best",
  // "leader" or a run's id): its ticket has that run's seed.
  virtual void ChooseRace(const std::string& run) { (void)run; }
  // After StartSession: the run raced, nullptr when none.
  virtual const RaceRun* Race() const { return nullptr; }
  // At a round's end: sends the session so far in the background. Copies
  // what it needs into room made beforehand: nothing is allocated.
  virtual void SubmitRound(std::int32_t round, std::int32_t score, const Replay& session) = 0;
  // The latest status, copied without allocating.
  virtual void ReadStatus(OnlineStatus& status) = 0;
  // At exit: waits at most five seconds for a run still being sent.
  virtual void Finish() = 0;
  // Instead of a session (--link, --code): a one-time code for this
  // machine's player, or the name a code gives, taken for this machine
  // (replacing a token kept for another only when `replace`). False (and
  // one line on stderr) when not done.
  virtual bool LinkCode(std::string& code) = 0;
  virtual bool UseCode(const std::string& code, bool replace, std::string& name) = 0;
};

// Makes the client for --online URL --name NAME, keeping its token in
// dataDir; nullptr where the game was built without online play.
using OnlineFactory = std::function<std::unique_ptr<OnlineClient>(
    const std::string& url, const std::string& name, const std::string& dataDir)>;

// Whether URL may carry a player's token: https, or http to this machine
// only (127.0.0.1, localhost, [::1]). False with the reason in error.
bool OnlineUrlAllowed(const std::string& url, std::string& error);

}  // namespace hb
