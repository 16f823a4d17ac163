/*
 * Turns SDL events into the key and pad state the game samples once per read. HandleEvent records
 * keys held and latches presses; ReadKeyboard and ReadPad merge the two and clear the latches, so
 * a tap that ends between two reads is still seen once. Held pad buttons are not tracked from
 * events: PadBits polls the controller at read time, and events add only the latched presses.
 * Controllers join and leave pads_ through device events, and whichever is at the front is the one
 * read.
 */
#include "media_sdl/sdl_input.h"

#include <cstring>

namespace hb::sdl {

namespace {

constexpr int kStickDeadZone = 10000;  // of 32767: about 30 %
// SDL triggers run from 0 to 32767, so this is a pull of about half.
constexpr int kTriggerThreshold = 16000;

struct KeyMapEntry {
  SDL_Scancode scancode;
  int code;
};

// Codes must stay within 1..255: they index the key arrays, and 0 means unmapped.
constexpr KeyMapEntry kKeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_INTERNATIONAL2, 112},  // Kana
    {SDL_SCANCODE_INTERNATIONAL1, 115},  // Ro / backslash
    {SDL_SCANCODE_INTERNATIONAL4, 121},  // Henkan
    {SDL_SCANCODE_INTERNATIONAL5, 123},  // Muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 125},  // Yen
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// bit is a position, not a mask: 12 stands for 1u << 12, or 0x1000.
struct ButtonBit {
  SDL_GameControllerButton button;
  int bit;
};

// South, east, then the rest in SDL's order around Start on bit 12.
constexpr ButtonBit kButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_A, 4},
    {SDL_CONTROLLER_BUTTON_B, 5},
    {SDL_CONTROLLER_BUTTON_X, 6},
    {SDL_CONTROLLER_BUTTON_Y, 7},
    {SDL_CONTROLLER_BUTTON_BACK, 8},
    {SDL_CONTROLLER_BUTTON_GUIDE, 9},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 10},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 11},
    {SDL_CONTROLLER_BUTTON_START, 12},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 13},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 14},
    {SDL_CONTROLLER_BUTTON_MISC1, 15},
    {SDL_CONTROLLER_BUTTON_PADDLE1, 16},
    {SDL_CONTROLLER_BUTTON_PADDLE2, 17},
    {SDL_CONTROLLER_BUTTON_PADDLE3, 18},
    {SDL_CONTROLLER_BUTTON_PADDLE4, 19},
    {SDL_CONTROLLER_BUTTON_TOUCHPAD, 20},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 2},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 3},
};

// Gives a mask ready to OR in. A button missing from the table gives 0, which leaves the latch
// unchanged.
std::uint32_t ButtonBitOf(int button) {
  for (const ButtonBit& entry : kButtonBits) {
    if (entry.button == button) return 1u << entry.bit;
  }
  return 0;
}

}  // namespace

// A linear search of the table, run once per key event.
int DirectInputCode(SDL_Scancode scancode) {
  for (const KeyMapEntry& entry : kKeyMap) {
    if (entry.scancode == scancode) return entry.code;
  }
  return 0;
}

std::uint32_t PadBits(SDL_GameController* controller) {
  if (controller == nullptr) return 0;
  auto button = [controller](SDL_GameControllerButton b) {
    return SDL_GameControllerGetButton(controller, b) != 0;
  };
  const int x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
  const int y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
  std::uint32_t bits = 0;
  // SDL's vertical axis grows downwards, so positive y is down. The comparisons are strict:
  // exactly 10000 still counts as centred. A diagonal sets two bits: x = 20000, y = -20000 gives
  // right and up, 4 | 8 = 12.
  if (y > kStickDeadZone) bits |= 1u << 0;
  if (x < -kStickDeadZone) bits |= 1u << 1;
  if (x > kStickDeadZone) bits |= 1u << 2;
  if (y < -kStickDeadZone) bits |= 1u << 3;
  // The d-pad entries share bits 0 to 3 with the stick, so either one, or both together, gives the
  // direction.
  for (const ButtonBit& entry : kButtonBits) {
    if (button(entry.button)) bits |= 1u << entry.bit;
  }
  // SDL reports triggers as axes, not buttons, so they cannot come from kButtonBits.
  if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerThreshold)
    bits |= 1u << 21;
  if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerThreshold)
    bits |= 1u << 22;
  return bits;
}

void Input::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int code = DirectInputCode(event.key.keysym.scancode);
      // Drops unmapped keys, and keeps the index inside the 256-entry arrays.
      if (code <= 0 || code > 255) return;
      if (event.type == SDL_KEYDOWN) {
        down_[code] = 1;
        // Kept apart from down_ so that the key-up below cannot erase it: down and up between two
        // reads leave down_ 0 and tapped_ 1, which reads as pressed once.
        tapped_[code] = 1;
      } else {
        down_[code] = 0;
      }
      return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      // A press on pad 1 reads as down once even if it is over by the next
      // read, as quick key taps do.
      if (!pads_.empty() && event.cbutton.which == pads_.front().id) {
        tappedPad_ |= ButtonBitOf(event.cbutton.button);
      }
      return;
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device, which is a device index; for a removed one it is the instance id. The
      // two are not interchangeable.
      AddController(event.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      RemoveController(event.cdevice.which);
      return;
    default:
      return;
  }
}

void Input::ReadKeyboard(std::uint8_t keys[256]) {
  for (int i = 0; i < 256; ++i) {
    // A key is reported as 1 whether it is held, tapped or both.
    keys[i] = (down_[i] | tapped_[i]) ? 1 : 0;
  }
  // Clearing only after the copy limits a tap to one read; a held key keeps reading as down
  // through down_.
  std::memset(tapped_, 0, sizeof tapped_);
}

std::uint32_t Input::ReadPad() {
  // Taken and cleared before the check for a pad, so a latch never outlives this read, even when
  // no controller is connected.
  const std::uint32_t tapped = tappedPad_;
  tappedPad_ = 0;
  if (pads_.empty()) return 0;
  return PadBits(pads_.front().controller) | tapped;
}

// Only the held state is cleared; a press latched before this call still shows in the next
// ReadKeyboard.
void Input::ReleaseKeys() { std::memset(down_, 0, sizeof down_); }

void Input::AddController(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  // The index can change as devices come and go, so controllers are told apart by their instance
  // id.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const Pad& pad : pads_) {
    if (pad.id == id) return;  // already open (added at start-up and by event)
  }
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  // A controller that fails to open is not listed, so every entry in pads_ holds an open one.
  if (controller == nullptr) return;
  // Appending keeps pad 1 where it is when another controller is plugged in.
  pads_.push_back({SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), controller});
}

// An id that is not in the list, such as a device that was never opened, changes nothing.
void Input::RemoveController(SDL_JoystickID instance_id) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if (it->id == instance_id) {
      // This has to be tested before the erase, while the iterator still tells whether the pad was
      // first.
      if (it == pads_.begin()) tappedPad_ = 0;  // its presses go with it
      // pads_ holds plain pointers, so erasing the entry would not close the controller.
      SDL_GameControllerClose(it->controller);
      pads_.erase(it);  // the next one, if any, becomes pad 1
      // The erase invalidated the iterator, so the loop must not go on.
      return;
    }
  }
}

// Emptying the list makes a second call harmless and has ReadPad return 0; key state is left as it
// was.
void Input::Close() {
  for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
}

}  // namespace hb::sdl
