#include "round/cannon.h"

#include "round/round_arithmetic.h"

namespace hb {
namespace {

// One move step: the rail sound when the counter stands at 1 in its period
// (so the very first step of a run is silent), then the step itself.
void TakeStep(Game& game, float step) {
  PlayState& play = game.play;
  if (play.railSoundCounter % kRailSoundPeriod == 1) PlayGameSound(game, sndRail, PlayMode::Back);
  play.cannon.vy = play.cannon.vy + step;
  // The counter runs for the whole program; it wraps rather than overflows.
  play.railSoundCounter = WrappingAdd(play.railSoundCounter, 1);
}

}  // namespace

void MoveCannon(Game& game) {
  if (IsHeld(game.input, GameButton::Up)) TakeStep(game, -kCannonStep);
  if (IsHeld(game.input, GameButton::Down)) TakeStep(game, kCannonStep);
  Cannon& cannon = game.play.cannon;
  cannon.x += cannon.vx;
  cannon.y += cannon.vy;
  if (cannon.y < kCannonTop) cannon.y = kCannonTop;
  cannon.vy = 0.0f;
  const auto bottom = static_cast<float>(game.play.playField.height - 20);
  if (cannon.y > bottom) cannon.y = bottom;
}

}  // namespace hb
