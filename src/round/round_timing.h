// The clock of a round: how long it runs, when its last tomato may start and
// when it ends.
#pragma once

#include <cstdint>

namespace hb {

// The round's clock shows 120 seconds of 60 updates each.
inline constexpr std::int32_t kRoundSeconds = 120;
inline constexpr std::int32_t kUpdatesPerSecond = 60;
inline constexpr std::int32_t kTimeUpFrame = kRoundSeconds * kUpdatesPerSecond;  // 7200
// The clock shows 0 from update 7200 on, but tomatoes may still start, and
// the round may not end, for 31 updates more (about half a second): the last
// start and the end test both use update 7231. The extra updates are part of
// how the game plays and of every recorded round, so they stay.
inline constexpr std::int32_t kRoundEndFrame = kTimeUpFrame + 31;
inline constexpr std::int32_t kLastSpawnFrame = kRoundEndFrame;

// The intro: the round's music starts when the scene timer stands at 1, the
// starting jingle when it stands at 40, and "スタート" shows from 39 to 1.
inline constexpr std::int32_t kPlayMusicAtTimer = 1;
inline constexpr std::int32_t kStartJingleAtTimer = 40;
inline constexpr std::int32_t kStartCaptionLastTimer = 39;

}  // namespace hb
