// Hold counters and the seven buttons.
#include "input/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "media/media.h"

namespace hb {
namespace {

RawInput Keys(std::initializer_list<int> keys, std::uint32_t pad = 0) {
  RawInput raw;
  for (int k : keys) raw.keys[k] = 1;
  raw.pad = pad;
  return raw;
}

TEST(Input, HoldCountersCountFramesDownAndDropToZeroOnRelease) {
  InputState input;
  const int expected[] = {1, 2, 3, 0};
  const RawInput frames[] = {Keys({key::kZ}, bindA), Keys({key::kZ}, bindA), Keys({key::kZ}, bindA),
                             Keys({})};
  for (int f = 0; f < 4; ++f) {
    SampleInput(input, frames[f]);
    EXPECT_EQ(input.keyHold[key::kZ], expected[f]) << f;
    EXPECT_EQ(GetPadHold(input, bindA), expected[f]) << f;
  }
}

TEST(Input, HoldCountersStopAtTheTopInsteadOfOverflowing) {
  InputState input;
  input.keyHold[key::kUp] = INT32_MAX;
  SampleInput(input, Keys({key::kUp}));
  EXPECT_EQ(input.keyHold[key::kUp], INT32_MAX);
  EXPECT_TRUE(IsHeld(input, GameButton::Up));
  EXPECT_FALSE(IsPressed(input, GameButton::Up));
}

TEST(Input, GetPadHoldAnswersOnlySingleBitsUpToBit27) {
  InputState input;
  SampleInput(input, Keys({}, 0xFFFFFFFFu));
  struct Case {
    ButtonCode code;
    std::int32_t hold;
  };
  for (const Case c : {Case{1, 1}, Case{bindStart, 1}, Case{1 << 27, 1}, Case{0, -1}, Case{3, -1},
                       Case{1 << 28, -1}, Case{-1, -1}, Case{INT32_MIN, -1}}) {
    EXPECT_EQ(GetPadHold(input, c.code), c.hold) << c.code;
  }
}

TEST(Input, EachButtonIsItsKeyOrItsPadBit) {
  struct Case {
    GameButton button;
    int key;
    ButtonCode pad;
  };
  const Case cases[] = {{GameButton::Up, key::kUp, bindUp},
                        {GameButton::Down, key::kDown, bindDown},
                        {GameButton::Left, key::kLeft, bindLeft},
                        {GameButton::Right, key::kRight, bindRight},
                        {GameButton::A, key::kZ, bindA},
                        {GameButton::B, key::kX, bindB},
                        {GameButton::Start, key::kSpace, bindStart}};
  for (const Case& c : cases) {
    for (int source = 0; source < 2; ++source) {
      InputState input;
      SampleInput(input, source == 0 ? Keys({c.key}) : Keys({}, static_cast<std::uint32_t>(c.pad)));
      EXPECT_TRUE(IsPressed(input, c.button)) << c.key << " " << source;
      EXPECT_TRUE(IsHeld(input, c.button));
      SampleInput(input, source == 0 ? Keys({c.key}) : Keys({}, static_cast<std::uint32_t>(c.pad)));
      EXPECT_FALSE(IsPressed(input, c.button));
      EXPECT_TRUE(IsHeld(input, c.button));
    }
  }
}

TEST(Input, KeyAndPadKeepSeparateCounters) {
  InputState input;
  SampleInput(input, Keys({}, bindA));
  SampleInput(input, Keys({key::kZ}, bindA));
  EXPECT_TRUE(IsPressed(input, GameButton::A));  // Z goes down while the pad's A is held

  InputState both;
  SampleInput(both, Keys({key::kZ}, bindA));
  EXPECT_TRUE(IsPressed(both, GameButton::A));
  SampleInput(both, Keys({key::kZ}, bindA));
  EXPECT_FALSE(IsPressed(both, GameButton::A));  // one press, not two
}

TEST(Input, Bit11IsNotStartAndBitsAbove27AreNotCounted) {
  InputState input;
  SampleInput(input, Keys({}, (1u << 11) | (1u << 28) | (1u << 31)));
  EXPECT_FALSE(IsHeld(input, GameButton::Start));
  for (int i = 0; i < kPadBitCount; ++i) EXPECT_EQ(input.padHold[i], i == 11 ? 1 : 0);
}

// The hold counters as their rule says, key by key and bit by bit.
void PlainSample(InputState& input, const RawInput& raw) {
  for (int k = 0; k < kKeyCount; ++k)
    input.keyHold[k] = NextHold(input.keyHold[k], raw.keys[k] != 0);
  for (int i = 0; i < kPadBitCount; ++i) {
    input.padHold[i] = NextHold(input.padHold[i], ((raw.pad >> i) & 1u) != 0);
  }
}

// Runs of frames with the same input, and changes of one key, of many, of
// the pad alone, with key values other than 1 and bits above the counted
// ones: the counters are those of the plain rule every frame, sampled as
// the input comes and, where the input is the last frame's, as told so.
TEST(Input, SamplingCountsAsThePlainRuleOverRandomRuns) {
  std::mt19937 mt(27);
  for (int run = 0; run < 40; ++run) {
    InputState fast, told, plain;
    RawInput raw;
    for (int frame = 0; frame < 400; ++frame) {
      bool same = frame > 0;
      switch (mt() % 8) {
        case 0:  // a key changes
          raw.keys[mt() % kKeyCount] = static_cast<std::uint8_t>(mt() % 3);
          same = false;
          break;
        case 1:  // a pad bit changes, counted or not
          raw.pad ^= 1u << (mt() % 32);
          same = false;
          break;
        case 2:  // many keys at once, or none
          for (std::uint8_t& key : raw.keys) key = mt() % 16 == 0 ? 1 : 0;
          if (mt() % 4 == 0) raw = RawInput{};
          same = false;
          break;
        default:  // the same input again
          break;
      }
      SampleInput(fast, raw);
      if (same) {
        SampleSameInput(told);
      } else {
        SampleInput(told, raw);
      }
      PlainSample(plain, raw);
      for (const InputState* input : {&fast, &told}) {
        ASSERT_EQ(0, std::memcmp(input->keyHold, plain.keyHold, sizeof plain.keyHold))
            << run << " " << frame << (input == &told ? " told" : "");
        ASSERT_EQ(0, std::memcmp(input->padHold, plain.padHold, sizeof plain.padHold))
            << run << " " << frame << (input == &told ? " told" : "");
      }
    }
  }
}

TEST(Input, HoldsStopAtTheTopWhenTheInputStaysTheSame) {
  InputState input;
  const RawInput held = Keys({key::kUp}, bindA);
  SampleInput(input, held);
  input.keyHold[key::kUp] = INT32_MAX - 1;  // as after a year and more of holding
  input.padHold[4] = INT32_MAX - 1;
  for (int f = 0; f < 3; ++f) SampleInput(input, held);
  EXPECT_EQ(input.keyHold[key::kUp], INT32_MAX);
  EXPECT_EQ(GetPadHold(input, bindA), INT32_MAX);
}

}  // namespace
}  // namespace hb
