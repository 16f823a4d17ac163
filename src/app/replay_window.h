// A replay watched in a window: the viewer's keys, its bar and each frame's
// inputs over the picture. Until a viewer key is pressed the window plays
// the replay exactly as a plain replay does, frame for frame and picture for
// picture, and ends with it.
//
//   Space, P        pause / play
//   , .             one frame back / forward (pausing)
//   Left Right      5 seconds back / forward
//   PgUp PgDn       30 seconds back / forward
//   Home End        the first / the last frame
//   Down Up         slower / faster: x1/4 x1/2 x1 x2 x4 x8
//   Tab             hide / show the bar and the inputs
//   a click on the bar: that moment
//
// The game takes its input from the replay, so the keyboard is the viewer's.
// Sound plays at x1 only.
#pragma once

#include "frame/game.h"

namespace hb {

struct Replay;
struct RunResult;

// Watches `replay` from frame 0 in the window of game.io.media; `game` stands
// before frame 0 (started up, seeded). The result is the run loop's: where
// the window was closed, the replay ended or quit, or its state differed from
// the replay's checksum.
RunResult WatchReplay(Game& game, const Replay& replay);

}  // namespace hb
