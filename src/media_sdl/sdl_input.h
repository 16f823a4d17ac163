// Keyboard and pad for the SDL media layer: scan codes mapped to the
// DirectInput codes the game uses, quick taps latched until read, pad 1
// through SDL_GameController with hot-plug.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace hb::sdl {

// The DirectInput code of a physical key (layout-independent), 0 if unmapped.
int DirectInputCode(SDL_Scancode scancode);

// Pad bits of one controller: 0 down, 1 left, 2 right, 3 up (d-pad or left
// stick past the dead zone), 4 south (A), 5 east (B), 6 X, 7 Y, 8 Back,
// 9 Guide, 10 left stick, 11 right stick, 12 Start, 13 left shoulder,
// 14 right shoulder, 15 misc, 16-19 paddles, 20 touchpad, 21/22 the triggers.
std::uint32_t PadBits(SDL_GameController* controller);

class Input {
 public:
  // Feeds one event: key downs and ups, controllers added and removed.
  void HandleEvent(const SDL_Event& event);
  // Down now, or pressed since the last read; clears the latches.
  void ReadKeyboard(std::uint8_t keys[256]);
  // Bits of the first connected controller, 0 without one: down now, or
  // pressed since the last read; clears the latches.
  std::uint32_t ReadPad();
  // Every key up (the window lost focus).
  void ReleaseKeys();
  // Closes every controller.
  void Close();

 private:
  void AddController(int deviceIndex);
  void RemoveController(SDL_JoystickID instance_id);

  std::uint8_t down_[256] = {};
  std::uint8_t tapped_[256] = {};
  std::uint32_t tappedPad_ = 0;
  struct Pad {
    SDL_JoystickID id;
    SDL_GameController* controller;
  };
  std::vector<Pad> pads_;  // in order of connection; pads_[0] is pad 1
};

}  // namespace hb::sdl
