/*
 * Writes the state of a run as JSON by hand, straight to the given file: the fixed figures first,
 * then the high scores as an array, then the record rank and settings that close the object.
 */
#include "app/stats.h"

namespace hb {

void WriteStats(std::FILE* file, const Simulation& sim, std::int32_t frames) {
  const RoundState& r = sim.play.round;
  std::fprintf(file,
               "{\"frames\":%d,\"scene\":%d,\"sceneTimer\":%d,\"sceneChangeDelay\":%d,"
               "\"roundFrame\":%d,\"score\":%d,\"hitCount\":%d,\"shotCount\":%d,\"combo\":%d,"
               "\"maxCombo\":%d,\"hitRate\":%d,\"spawnCount\":%d,\"paused\":%d,\"cannonY\":%.1f,"
               "\"highScores\":[",
               frames, sim.scene.currentScene, sim.scene.sceneTimer, sim.scene.sceneChangeDelay,
               r.roundFrame, r.score, r.hitCount, r.shotCount, r.combo, r.maxCombo, r.hitRate,
               r.spawnCount, r.paused ? 1 : 0, static_cast<double>(sim.play.cannon.y));
  for (int i = 0; i < kHighScoreCount; ++i) {
    // The comma goes before each score but the first, so scores 300 and 200 come out as 300,200
    // with none trailing, which JSON does not allow.
    std::fprintf(file, "%s%d", i == 0 ? "" : ",", sim.records.highScores[i]);
  }
  std::fprintf(file, "],\"newRankIndex\":%d,\"seVolume\":%d,\"bgmVolume\":%d,\"seSet\":%d}\n",
               sim.records.newRankIndex, sim.settings.seVolume, sim.settings.bgmVolume,
               sim.settings.seSet);
}

}  // namespace hb
