// Start-up and the frame: the game's one loop, one pass per frame.
#pragma once

#include "app/game.h"
#include "input/input.h"

namespace hb {

enum class FullScreenAnswer { Ask, Windowed, FullScreen };

// Everything before the first frame. Returns -1 when the media layer cannot
// start (nothing else has happened then), 0 otherwise.
int StartUp(Game& game, FullScreenAnswer answer);

enum class FrameEnd { Present, Quit };

// Builds one frame from this frame's raw input: everything up to, but not
// including, presenting it. Quit: the program ends now, unpresented.
FrameEnd RunFrame(Game& game, const RawInput& raw);

}  // namespace hb
