// Input mapping, quick taps, frame-pacing arithmetic and start-up failure of
// the SDL media layer; no device and no clock needed.
#include "media_sdl/sdl_input.h"

#include <cstdlib>

#include "media_fixture.h"
#include "media_sdl/sdl_pacing.h"
#include "media_sdl/sdl_window.h"

namespace hb::testing {
namespace {

// Checks how key and controller events become the values the game reads, how frame deadlines are
// computed, and how the media layer behaves when it fails to start or runs headless. The keyboard
// tests hand made-up events straight to sdl::Input, while the pad tests press a virtual joystick
// and let SDL produce the events. The pacing tests pass in their own tick counts, so their results
// do not depend on real time. Start-up tests steer SDL through environment variables, which
// ScopedEnv restores.
TEST(KeyMap, ScanCodesGiveTheGamesDirectInputCodes) {
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_ESCAPE), key::kEscape);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_2), key::kTwo);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_LCTRL), key::kLeftControl);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_Z), key::kZ);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_X), key::kX);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_SPACE), key::kSpace);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_UP), key::kUp);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_LEFT), key::kLeft);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_RIGHT), key::kRight);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_DOWN), key::kDown);
  EXPECT_EQ(sdl::DirectInputCode(SDL_SCANCODE_UNKNOWN), 0);
}

// The event is zeroed and only type and scancode are filled in, so Input has to work from the
// scancode and not the keysym's sym.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = scancode;
  return event;
}

// Both events arrive before the first read. Going by the current state alone would miss the tap,
// so a press has to be remembered until one read has reported it.
TEST(Keyboard, AQuickTapReadsAsDownOnce) {
  sdl::Input input;
  std::uint8_t keys[256];
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Z));
  input.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_Z));
  input.ReadKeyboard(keys);
  EXPECT_EQ(keys[key::kZ], 1);
  input.ReadKeyboard(keys);
  EXPECT_EQ(keys[key::kZ], 0);
}

TEST(Keyboard, AHeldKeyStaysDownUntilReleased) {
  sdl::Input input;
  std::uint8_t keys[256];
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP));
  for (int i = 0; i < 3; ++i) {
    input.ReadKeyboard(keys);
    EXPECT_EQ(keys[key::kUp], 1);
  }
  input.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_UP));
  input.ReadKeyboard(keys);
  EXPECT_EQ(keys[key::kUp], 0);
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
  // No key-up event is sent for Space, so the second read gives 0 only because ReleaseKeys let go
  // of it.
  input.ReleaseKeys();  // focus lost
  input.ReadKeyboard(keys);
  EXPECT_EQ(keys[key::kSpace], 1);  // the press itself is still seen once
  input.ReadKeyboard(keys);
  EXPECT_EQ(keys[key::kSpace], 0);
  EXPECT_EQ(input.ReadPad(), 0u);  // no controller
}

// The remainder has to be carried from frame to frame: the deadlines run 5016, 5033, 5050, and 60
// frames add exactly 1000 ticks. Adding a bare 16 each time would reach only 5960. now stands
// still, so the deadlines must build on each other and not on the time passed in.
TEST(Pacing, DeadlinesAdvanceExactlyOneSixtiethWithoutDrift) {
  sdl::FramePacer pacer(60, 1000);  // a 1000-tick-a-second counter
  std::uint64_t now = 5000;
  EXPECT_EQ(pacer.Advance(now), 16u);  // 1000 / 60 = 16 rem 40
  for (int frame = 2; frame <= 60; ++frame) pacer.Advance(now);
  EXPECT_EQ(pacer.deadline(), 6000u);  // 60 frames are exactly one second
  for (int frame = 0; frame < 600; ++frame) pacer.Advance(now);
  EXPECT_EQ(pacer.deadline(), 16000u);
}

// Advance moves the deadline on by one frame and returns the ticks left until it, or 0 when it has
// passed. Being 5 ticks late keeps the schedule and being 450 late restarts it; the test does not
// fix where between them the limit lies.
TEST(Pacing, ALateFrameRunsAtOnceAndAStallResynchronises) {
  sdl::FramePacer pacer(60, 600);  // 10 ticks a frame
  EXPECT_EQ(pacer.Advance(0), 10u);
  EXPECT_EQ(pacer.Advance(15), 5u);  // deadline 20
  EXPECT_EQ(pacer.Advance(35), 0u);  // deadline 30, 5 ticks late: no wait, keep schedule
  EXPECT_EQ(pacer.deadline(), 30u);
  EXPECT_EQ(pacer.Advance(36), 4u);   // deadline 40: caught up
  EXPECT_EQ(pacer.Advance(500), 0u);  // a stall: deadline 50 is far behind
  EXPECT_EQ(pacer.deadline(), 500u);  // start over from now, no burst
  EXPECT_EQ(pacer.Advance(501), 9u);  // deadline 510
  // After Reset the next call starts a new schedule from its own time, so 900 gives a deadline of
  // 910 and a full frame's wait.
  pacer.Reset();
  EXPECT_EQ(pacer.Advance(900), 10u);
}

TEST(Renderer, SoftwareOpenGlIsRecognised) {
  EXPECT_TRUE(sdl::IsSoftwareGl("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(sdl::IsSoftwareGl("softpipe"));
  EXPECT_TRUE(sdl::IsSoftwareGl("Mesa X11 Software Rasterizer"));
  // This hardware renderer's name mentions LLVM as well, so that word alone must not count as a
  // sign of software rendering.
  EXPECT_FALSE(sdl::IsSoftwareGl("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(sdl::IsSoftwareGl(nullptr));
}

TEST(Startup, FailureGivesMinusOneAndAOneLineCause) {
  int result = 0;
  auto media = CreateSdlMedia(SdlMediaOptions{});
  {
    // The inner scope puts SDL_VIDEODRIVER back as soon as MediaInit returns; result is declared
    // outside so it can be checked afterwards.
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "no-such-driver");
    result = media->MediaInit();
  }
  EXPECT_EQ(result, -1);
  const std::string error = media->LastError();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
  media->MediaEnd();  // safe after a failed start
  // After the failed start, loading must report -1 and drawing must simply return.
  EXPECT_EQ(media->LoadImage("anything.png"), -1);
  media->DrawFilledBox(0, 0, 10, 10, 0);
}

TEST(Startup, NoDisplayIsAFailureNotAnInvisibleWindow) {
  ScopedEnv env;
  env.Unset("DISPLAY");
  env.Unset("WAYLAND_DISPLAY");
  env.Unset("SDL_VIDEODRIVER");
  auto media = CreateSdlMedia(SdlMediaOptions{});
  if (media->MediaInit() == 0) {
    // Read before MediaEnd, because SDL returns null here when no video driver is initialised, and
    // a std::string cannot be built from null.
    const std::string driver = SDL_GetCurrentVideoDriver();
    media->MediaEnd();
    GTEST_SKIP() << "a display without DISPLAY: " << driver;
  }
  const std::string error = media->LastError();
  EXPECT_NE(error.find("display"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(Headless, ReadsNothingPressedAndNeverQuits) {
  SdlMediaOptions options;
  options.headless = true;
  auto media = CreateSdlMedia(options);
  ASSERT_EQ(media->MediaInit(), 0) << media->LastError();
  std::uint8_t keys[256];
  // Filled with a value other than 0, so the check below shows that ReadKeyboard wrote all 256
  // entries.
  std::memset(keys, 7, sizeof keys);
  media->ReadKeyboard(keys);
  for (std::uint8_t k : keys) ASSERT_EQ(k, 0);
  EXPECT_EQ(media->ReadPad(), 0u);
  media->PresentFrame();
  EXPECT_EQ(media->PumpEvents(), 0);
  EXPECT_FALSE(media->AskYesNo("フルスクリーンにしますか？", "ハタケバスター"));
  media->MediaEnd();
  // Called a second time to check that ending twice does no harm.
  media->MediaEnd();
}

// A game controller made by SDL itself, so the pad can be tested without one.
class VirtualPad {
 public:
  // The joystick subsystem must already be running. If attaching or opening fails, joystick_ stays
  // null, which ok() reports.
  VirtualPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualPad() { Unplug(); }
  // The instance id is read before closing and then looked up, because device indices shift when
  // another pad leaves: of two pads at 0 and 1, the second moves to 0 once the first is detached.
  // Clearing joystick_ makes the destructor's later call do nothing.
  void Unplug() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  bool ok() const { return joystick_ != nullptr; }
  // This only sets the virtual device's state; SDL notices the change at the next
  // SDL_JoystickUpdate.
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the subsystem starts, so that it is already in force when the joystick code
    // starts up.
    SDL_SetHint(SDL_HINT_JOYSTICK_THREAD, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    // Input is closed first, while the subsystem its controller belongs to is still running. The
    // test's own VirtualPad objects are gone by now, as locals of the test body.
    input.Close();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // Does one frame's worth of input: SDL picks up the device changes, the queued events go to
  // input, and then the pad is read once. Events for pads plugged in or pulled out reach input
  // this way too.
  std::uint32_t Read() {
    SDL_JoystickUpdate();
    SDL_Event event;
    while (SDL_PollEvent(&event)) input.HandleEvent(event);
    return input.ReadPad();
  }
  hb::sdl::Input input;
};

TEST_F(PadTest, ButtonsAndDirectionsLandOnTheGamesBits) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  EXPECT_EQ(Read(), 0u);
  struct Case {
    SDL_GameControllerButton button;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1u << 0},  {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1u << 1},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1u << 2}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 1u << 3},
      {SDL_CONTROLLER_BUTTON_A, 1u << 4},          {SDL_CONTROLLER_BUTTON_B, 1u << 5},
      {SDL_CONTROLLER_BUTTON_START, 1u << 12},     {SDL_CONTROLLER_BUTTON_X, 1u << 6},
  };
  for (const Case& c : cases) {
    pad.Button(c.button, true);
    EXPECT_EQ(Read(), c.bits) << SDL_GameControllerGetStringForButton(c.button);
    // Each button is released and read back as 0 before the next, so no bit can carry over into
    // another case.
    pad.Button(c.button, false);
    EXPECT_EQ(Read(), 0u);
  }
  // The left stick past its dead zone is the direction pad too.
  struct Stick {
    SDL_GameControllerAxis axis;
    Sint16 value;
    std::uint32_t bits;
  };
  // SDL's y axis grows downwards, so a positive LEFTY gives the same bit as the pad's down button.
  // The last entry, 3000, lies inside the dead zone and must give nothing.
  const Stick sticks[] = {{SDL_CONTROLLER_AXIS_LEFTY, 32767, 1u << 0},
                          {SDL_CONTROLLER_AXIS_LEFTX, -32768, 1u << 1},
                          {SDL_CONTROLLER_AXIS_LEFTX, 32767, 1u << 2},
                          {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1u << 3},
                          {SDL_CONTROLLER_AXIS_LEFTY, 3000, 0}};
  for (const Stick& s : sticks) {
    pad.Axis(s.axis, s.value);
    EXPECT_EQ(Read(), s.bits) << s.axis << " " << s.value;
    pad.Axis(s.axis, 0);
    EXPECT_EQ(Read(), 0u);
  }
}

TEST_F(PadTest, AQuickPressReadsAsDownOnce) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  // Delivers the plug-in event first, so the pad is already known to input when the button goes
  // down.
  Read();
  for (SDL_GameControllerButton button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_DPAD_UP}) {
    pad.Button(button, true);
    // Without an update between the two calls, the release would overwrite the press and SDL would
    // see no change at all. With it, both events wait in the queue for the same Read.
    SDL_JoystickUpdate();
    pad.Button(button, false);  // released before the game reads the pad
    const std::uint32_t bit = button == SDL_CONTROLLER_BUTTON_A ? 1u << 4 : 1u << 3;
    EXPECT_EQ(Read(), bit);
    EXPECT_EQ(Read(), 0u);
  }
}

TEST_F(PadTest, TheNextPadTakesOverWhenPadOneIsUnplugged) {
  VirtualPad first;
  VirtualPad second;
  ASSERT_TRUE(first.ok() && second.ok()) << SDL_GetError();
  // B is held from the start, yet the first read shows A's bit alone. Once the first pad is gone,
  // B must show without being pressed again.
  second.Button(SDL_CONTROLLER_BUTTON_B, true);
  first.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Read(), 1u << 4);  // pad 1 is the first one plugged in
  first.Unplug();
  EXPECT_EQ(Read(), 1u << 5);
  second.Unplug();
  EXPECT_EQ(Read(), 0u);
}

}  // namespace
}  // namespace hb::testing
