#include "game/state_hash.h"

#include <algorithm>
#include <array>

#include "game/arithmetic.h"

namespace hb {
namespace {

// The popup's values as the checksum takes them: its body (five values),
// whether it shows (a value of one byte and three zero bytes), its points,
// its age and the combo it was made at.
constexpr int kPopupBytesBeforeAge = 5 * 4 + 4 + 4;
constexpr int kPopupBytesAfterAge = 4;

bool OnlyAgeIsSet(const ScorePopup& popup) {
  // By their bits: -0 is not a zero value.
  const std::uint32_t set = FloatBits(popup.vx) | FloatBits(popup.vy) | FloatBits(popup.x) |
                            FloatBits(popup.y) | FloatBits(popup.size) |
                            static_cast<std::uint32_t>(popup.points) |
                            static_cast<std::uint32_t>(popup.comboAtHit);
  return set == 0 && !popup.active;
}

// The bits of a float when the game is built: std::bit_cast is missing
// from the web build's library, the builtin beneath it is in every compiler
// the game is built with.
constexpr std::uint32_t BitsOf(float value) { return __builtin_bit_cast(std::uint32_t, value); }

// The values a slot starts with (game/round_state.h), which most slots
// hold but for their positions: those never used since the program began,
// and many of those used and idle again.
constexpr std::uint32_t kShotVx = BitsOf(12.5f);
constexpr std::uint32_t kShotSize = BitsOf(16.0f);
constexpr std::uint32_t kTomatoVy = BitsOf(3.0f);
constexpr std::uint32_t kTomatoX = BitsOf(520.0f);
constexpr std::uint32_t kTomatoSize = BitsOf(32.0f);
constexpr std::int32_t kTomatoPoints = 10;

// Whether a body's speeds are `vx` and `vy`, by their bits: -0 is not 0.
bool HasSpeeds(const Body& body, std::uint32_t vx, std::uint32_t vy) {
  return ((FloatBits(body.vx) ^ vx) | (FloatBits(body.vy) ^ vy)) == 0;
}

// FNV-1a over the values, field by field: never over a record's raw bytes,
// whose padding and layout vary between compilers.
class Hasher {
 public:
  void Add(const std::int32_t& value) { hasher_.AddAt(&value); }
  void Add(const float& value) { hasher_.AddAt(&value); }
  void Add(bool value) { hasher_.AddByte(value ? 1 : 0); }
  void Add(const std::int32_t* values, int count) { hasher_.Add(values, count); }
  void AddDense(const std::uint32_t* values, int count) { hasher_.AddDense(values, count); }
  void Add(const Body& body) {
    Add(body.vx);
    Add(body.vy);
    Add(body.x);
    Add(body.y);
    Add(body.size);
  }
  // A popup slot that was never used, or whose values were all cleared,
  // has every value zero but its age: all of it bar the age is zero bytes.
  void Add(const ScorePopup& popup) {
    if (OnlyAgeIsSet(popup)) {
      hasher_.AddZeroBytes<kPopupBytesBeforeAge>();
      Add(popup.age);
      hasher_.AddZeroBytes<kPopupBytesAfterAge>();
      return;
    }
    Add(static_cast<const Body&>(popup));
    Add(popup.active);
    Add(popup.points);
    Add(popup.age);
    Add(popup.comboAtHit);
  }
  // A potato: its speeds and its size and flags are most often those it
  // started with, taken as known bytes.
  void Add(const Shot& shot) {
    if (HasSpeeds(shot, kShotVx, 0)) {
      hasher_.AddKnown<kShotVx, 0>();
    } else {
      Add(shot.vx);
      Add(shot.vy);
    }
    Add(shot.x);
    Add(shot.y);
    if (((FloatBits(shot.size) ^ kShotSize) | shot.flying | shot.spent) == 0) {
      hasher_.AddKnown<kShotSize, 0, 0>();
    } else {
      Add(shot.size);
      Add(shot.flying);
      Add(shot.spent);
    }
  }
  // A tomato the same way: the start values but for its height, which an
  // idle tomato keeps changing.
  void Add(const Tomato& tomato) {
    if (HasSpeeds(tomato, 0, kTomatoVy) && FloatBits(tomato.x) == kTomatoX) {
      hasher_.AddKnown<0, kTomatoVy, kTomatoX>();
    } else {
      Add(tomato.vx);
      Add(tomato.vy);
      Add(tomato.x);
    }
    Add(tomato.y);
    // The cell is a value of one byte: the first or, after a round that
    // ended with a hit, the last hit's splat, which every tomato then shows.
    const std::uint32_t off = (FloatBits(tomato.size) ^ kTomatoSize) |
                              (static_cast<std::uint32_t>(tomato.image) & ~0xffu) |
                              static_cast<std::uint32_t>(tomato.points ^ kTomatoPoints) |
                              tomato.falling | tomato.splatted;
    if (off == 0) {
      hasher_.AddKnown<kTomatoSize>();
      hasher_.AddByte(static_cast<std::uint8_t>(tomato.image));
      hasher_.AddKnown<kTomatoPoints, 0, 0>();
    } else {
      Add(tomato.size);
      Add(tomato.image);
      Add(tomato.points);
      Add(tomato.falling);
      Add(tomato.splatted);
    }
  }
  std::uint64_t Value() const { return hasher_.Value(); }

 private:
  StateHasher hasher_;
};

void AddPlay(Hasher& h, const PlayState& play) {
  h.Add(play.playField.left);
  h.Add(play.playField.top);
  h.Add(play.playField.width);
  h.Add(play.playField.height);
  h.Add(play.cannon);
  for (const Shot& shot : play.shots) h.Add(shot);
  for (const Tomato& tomato : play.tomatoes) h.Add(tomato);
  for (const ScorePopup& popup : play.popups) h.Add(popup);
  const RoundState& r = play.round;
  for (std::int32_t v : {r.roundFrame, r.hitCount, r.shotCount, r.combo, r.maxCombo, r.score,
                         r.hitRate, r.spawnCount, r.spawnJitter, r.lastHitKind}) {
    h.Add(v);
  }
  h.Add(r.paused);
  h.Add(play.railSoundCounter);
  h.Add(play.tomatoFrameClock);
}

void AddMenu(Hasher& h, const MenuPanel& menu) {
  for (std::int32_t v :
       {menu.x, menu.y, menu.rowCount, menu.rowPitch, menu.cursor, menu.highlightHeight}) {
    h.Add(v);
  }
}

// Everything but the generator's state, which the caller adds.
Hasher HashAllButRandom(const Simulation& sim) {
  Hasher h;
  h.Add(sim.frame);
  const SceneRegisters& s = sim.scene;
  for (std::int32_t v :
       {std::int32_t{s.currentScene}, std::int32_t{s.pendingScene}, s.sceneChangeDelay,
        s.sceneTimer, std::int32_t{s.titleNextScene}, std::int32_t{s.optionsNextScene},
        std::int32_t{s.playNextScene}, std::int32_t{s.resultsNextScene}}) {
    h.Add(v);
  }
  const OverlayState& o = sim.overlays;
  for (std::int32_t v : {o.flashRequest, o.flashState, o.flashCounter, o.howToRequest, o.howToState,
                         o.howToCounter}) {
    h.Add(v);
  }
  h.Add(sim.input.keyHold, kKeyCount);
  h.Add(sim.input.padHold, kPadBitCount);
  AddPlay(h, sim.play);
  AddMenu(h, sim.screens.titleMenu);
  AddMenu(h, sim.screens.optionsMenu);
  h.Add(sim.screens.volumeHoldCounter);
  h.Add(sim.screens.resultsFrame);
  // The high scores and settings are left out: they start from the files in
  // the folder the run starts in, which a replay does not carry, and they
  // change no rule of play (the hit-sound set shows in the trace).
  return h;
}

}  // namespace

// The generator's state goes in through the next 624 numbers it would
// give, which tell all of it.
std::uint64_t HashSimulation(const Simulation& sim) {
  Hasher h = HashAllButRandom(sim);
  std::array<std::uint32_t, MersenneTwister::kWords> numbers;
  NextRandomWords(sim.rng.mt, numbers);
  h.AddDense(numbers.data(), MersenneTwister::kWords);
  return h.Value();
}

std::uint64_t HashSimulation(const Simulation& sim, RandomNumbers& numbers) {
  Hasher h = HashAllButRandom(sim);
  const MersenneTwister& mt = sim.rng.mt;
  constexpr std::int32_t kWords = MersenneTwister::kWords;
  if (!numbers.filled || numbers.words != mt.words) {
    numbers.words = mt.words;
    std::copy(mt.words.begin(), mt.words.end(), numbers.tempered.begin());
    mersenne::TwistInto(mt.words.data(), numbers.tempered.data() + kWords, kWords);
    for (std::uint32_t& number : numbers.tempered) number = mersenne::Tempered(number);
    numbers.filled = true;
  }
  const std::int32_t given = mt.next < kWords ? mt.next : kWords;
  h.AddDense(numbers.tempered.data() + given, kWords);
  return h.Value();
}

}  // namespace hb
