/*
 * Turns a race choice into a run that can be raced. The switch picks a stored run by the player's
 * best, the table's first or an id; shared checks on its state and rules follow, and its replay is
 * then parsed for the seed. Any refusal fills `refusal` with an HTTP status and ends the search.
 */
#include "server/race.h"

#include "replay/replay_file.h"

namespace hb::server {

std::optional<RacedRun> FindRacedRun(Storage& storage, std::int64_t player, const RaceChoice& race,
                                     RaceRefusal& refusal) {
  auto refuse = [&](int status, const char* error) -> std::optional<RacedRun> {
    refusal = RaceRefusal{status, error};
    return std::nullopt;
  };
  std::optional<RunRow> run;
  switch (race.kind) {
    case RaceChoice::Kind::None:
      return refuse(400, "no run to race");
    case RaceChoice::Kind::Best: {
      const std::optional<PlayerStanding> standing =
          storage.Player(kRulesVersion, player, 0, INT64_MAX);
      // A player not found and a player without a verified run both leave `run` empty, so they get
      // the same 404.
      if (standing && standing->best) run = standing->best;
      if (!run) return refuse(404, "you have no verified run to race");
      break;
    }
    case RaceChoice::Kind::Leader: {
      const std::vector<RunRow> top = storage.Scores(kRulesVersion, 1, 0);
      if (top.empty()) return refuse(404, "the table has no run to race");
      // The rank comes with the run's own row.
      run = storage.Run(top.front().id);
      // The table and the run are read by two separate calls, so the second is checked on its own.
      if (!run) return refuse(404, "the table has no run to race");
      break;
    }
    case RaceChoice::Kind::Run:
      run = storage.Run(race.run);
      if (!run) return refuse(404, "no such run");
      break;
  }
  // Tested before the general state check, which would answer a hidden run with 409 instead of
  // 410.
  if (run->state == "hidden") return refuse(410, "hidden by the moderators");
  if (run->state != "verified") return refuse(409, "only a verified run can be raced");
  if (run->rules != kRulesVersion) return refuse(409, "that run was played by other rules");
  std::optional<std::string> text = storage.RunReplay(run->id);
  Replay replay;
  std::string error;
  // A verified run's replay was read whole by its verifier: one that no
  // longer reads is the database's fault, not the player's.
  if (!text || !ParseReplay(*text, "replay", replay, error)) {
    return refuse(500, "the run's replay cannot be read");
  }
  RacedRun raced;
  raced.run = std::move(*run);
  raced.replay = std::move(*text);
  // The seed comes from the replay itself, so the raced round and the replay beside it agree.
  raced.seed = replay.seed;
  return raced;
}

}  // namespace hb::server
