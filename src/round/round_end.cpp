/*
 * Closes a round that has run its time. CheckRoundEnd is asked at the start of each running update
 * and returns until the clock has reached the end frame and no tomato is falling. Then it turns
 * the round's counters into the hit rate and final score, hands that score to the high score
 * table, and asks for the results scene.
 */
#include "round/round_end.h"

#include "game/arithmetic.h"
#include "round/round_timing.h"
#include "save/record_file.h"

namespace hb {

std::int32_t FinalScore(std::int32_t score, std::int32_t hits, std::int32_t shots,
                        std::int32_t longestChain) {
  // Besides giving a plain 0, this keeps the division below away from a zero divisor.
  if (shots == 0) return 0;
  const std::int32_t chainBonus =
      WrapToInt32(static_cast<std::int64_t>(kChainBonus) * longestChain);
  // Multiplied before dividing, or the fraction would be lost. Score 200 with 15 hits from 20
  // shots and a chain of 4 gives 200 + 200 + 3000 / 20 = 550.
  const std::int32_t weighted = WrapToInt32(static_cast<std::int64_t>(hits) * score);
  return WrapToInt32(static_cast<std::int64_t>(score) + chainBonus +
                     WrappingDivide(weighted, shots));
}

std::int32_t HitRate(std::int32_t hits, std::int32_t shots) {
  if (shots == 0) return 0;
  return WrappingDivide(WrapToInt32(static_cast<std::int64_t>(hits) * 100), shots);
}

void CheckRoundEnd(Simulation& sim, Services& io) {
  PlayState& play = sim.play;
  RoundState& round = play.round;
  if (round.roundFrame < kRoundEndFrame) return;
  for (const Tomato& tomato : play.tomatoes) {
    if (tomato.falling) return;  // splats and potatoes in the air do not count
  }
  const std::int32_t hits = round.hitCount;
  const std::int32_t shots = round.shotCount;
  round.hitRate = HitRate(hits, shots);
  // round.score is both input and output: running the formula twice on one round would add the
  // bonuses twice. The high score call needs the finished value, so it follows.
  round.score = FinalScore(round.score, hits, shots, round.maxCombo);
  SaveHighScore(io, sim.records, round.score);
  // From now on every tomato shows the splat of the round's last hit.
  round.lastHitKind = WrappingAdd(round.lastHitKind, -kHitKindRoundOverShift);
  RequestSceneChange(sim.scene, sim.overlays, kShowResults);
  PlayGameSound(io, sndWhistle, PlayMode::Back);
  StopGameSound(io, bgmPlay);
}

}  // namespace hb
