#include "round/cannon.h"

#include "game/arithmetic.h"
#include "input/input.h"

namespace hb {
namespace {

// One move step: the rail sound when the counter stands at 1 in its period
// (so the very first step of a run is silent), then the step itself.
void TakeStep(PlayState& play, Services& io, float step) {
  if (play.railSoundCounter % kRailSoundPeriod == 1) PlayGameSound(io, sndRail, PlayMode::Back);
  play.cannon.vy = play.cannon.vy + step;
  // The counter runs for the whole program; it wraps rather than overflows.
  play.railSoundCounter = WrappingAdd(play.railSoundCounter, 1);
}

}  // namespace

void MoveCannon(PlayState& play, const InputState& input, Services& io) {
  if (IsHeld(input, GameButton::Up)) TakeStep(play, io, -kCannonStep);
  if (IsHeld(input, GameButton::Down)) TakeStep(play, io, kCannonStep);
  Cannon& cannon = play.cannon;
  cannon.x += cannon.vx;
  cannon.y += cannon.vy;
  if (cannon.y < kCannonTop) cannon.y = kCannonTop;
  cannon.vy = 0.0f;
  const auto bottom = static_cast<float>(play.playField.height - kCannonBottomMargin);
  if (cannon.y > bottom) cannon.y = bottom;
}

}  // namespace hb
