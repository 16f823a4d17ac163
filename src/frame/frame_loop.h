// Start-up and the frame: the game's one loop, one pass per frame.
#pragma once

#include "game/input_state.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

enum class FullScreenAnswer { Ask, Windowed, FullScreen };

// What StartUp gives when a stop signal came while the full-screen question
// was up: nothing was started, and the program ends as after any signal.
inline constexpr int kStartUpStopped = 1;
// Everything before the first frame. Returns -1 when the media layer cannot
// start (nothing else has happened then), kStartUpStopped, or 0.
int StartUp(Simulation& sim, Services& io, FullScreenAnswer answer);

enum class FrameEnd { Present, Quit };

// Whether a frame paints its picture. The rules, sounds and saves of a frame
// are the same either way.
enum class FramePicture { Draw, Skip };

// Whether the frame's raw input may differ from the last frame's. Same: the
// caller knows it is the input the last frame sampled, unchanged since, so it
// is not compared again.
enum class FrameInput { New, Same };

// Runs one frame from this frame's raw input: everything up to, but not
// including, presenting it. Quit: the program ends now, unpresented.
FrameEnd RunFrame(Simulation& sim, Services& io, const RawInput& raw,
                  FramePicture picture = FramePicture::Draw, FrameInput input = FrameInput::New);

}  // namespace hb
