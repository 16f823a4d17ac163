// A checksum of the simulation, the same on every machine and build for the
// same state: replays carry it so that a run that goes its own way is caught
// at the first frame it does. It covers everything but the saved high scores
// and settings, which come from the run's folder rather than its replay.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "game/simulation.h"

namespace hb {

// The generator's next numbers for the checksum, kept from one checksum to
// the next: every number of the generation that stands and of the one after
// it, tempered. Until the words are twisted again (once in 624 draws) the
// next 624 numbers are a run of them from the place of the next, so most
// checksums of a run neither twist nor temper. Kept by the caller, one for
// each run it checks.
struct RandomNumbers {
  std::array<std::uint32_t, MersenneTwister::kWords> words{};  // the generation they are of
  std::array<std::uint32_t, 2 * MersenneTwister::kWords> tempered{};
  bool filled = false;
};

std::uint64_t HashSimulation(const Simulation& sim);
// The same checksum, with the generator's numbers from `numbers` where it
// holds them for the generator's words, and kept there for the next one.
std::uint64_t HashSimulation(const Simulation& sim, RandomNumbers& numbers);

// The checksum's hash: 64-bit FNV-1a over 32-bit values, each as its four
// bytes, low byte first. A zero byte only multiplies by the prime, so a run
// of them costs one multiplication by the prime's power. Most of the state
// is zero; most of the rest are floats of whole numbers (zero in their low
// two bytes) or small whole numbers (zero above their low two), and each of
// those costs the multiplications of its other bytes alone. The bytes are
// read from the value's place in memory, which is low byte first on every
// machine the game is built for.
class StateHasher {
 public:
  static_assert(std::endian::native == std::endian::little);

  void Add(std::uint32_t value) { AddAt(&value); }
  // The 32-bit value at `where`, which need not be aligned: an integer's or
  // a float's.
  void AddAt(const void* where) {
    const auto* bytes = static_cast<const unsigned char*>(where);
    std::uint32_t value = 0;
    std::memcpy(&value, where, sizeof value);
    std::uint64_t h = hash_;
    if (value == 0) {
      h *= kPrimeTo4;
    } else if ((value & 0xffffu) == 0) {
      h *= kPrimeTo2;
      h = (h ^ bytes[2]) * kPrime;
      h = (h ^ bytes[3]) * kPrime;
    } else {
      h = (h ^ bytes[0]) * kPrime;
      if (value <= 0xffffu) {
        h = (h ^ bytes[1]) * kPrimeTo3;
      } else {
        h = (h ^ bytes[1]) * kPrime;
        h = (h ^ bytes[2]) * kPrime;
        h = (h ^ bytes[3]) * kPrime;
      }
    }
    hash_ = h;
  }
  // Two 32-bit values, one after the other: most pairs of speeds, and of
  // the positions of slots never used, are both zero.
  void AddPairAt(const void* first, const void* second) {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    if ((a | b) == 0) {
      hash_ *= kPrimeTo8;
    } else {
      AddAt(first);
      AddAt(second);
    }
  }
  // `count` zero bytes: a multiplication by the prime's power.
  template <int count>
  void AddZeroBytes() {
    constexpr std::uint64_t power = PrimeTo(count);
    hash_ *= power;
  }
  // Values known when the game is built, such as those a slot starts with:
  // the steps of their bytes worked out by the compiler, each run of zero
  // bytes one multiplication with the step before it.
  template <std::uint32_t... values>
  void AddKnown() {
    using Known = KnownValues<values...>;
    hash_ = Known::Apply(hash_, std::make_index_sequence<Known::kSteps.count>{});
  }
  // A value of one byte, such as a flag: its three zero bytes at once.
  void AddByte(std::uint8_t value) { hash_ = (hash_ ^ value) * kPrimeTo4; }
  // Values that are seldom zero anywhere, such as random numbers: every
  // byte taken as it is.
  void AddDense(const std::uint32_t* values, int count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    std::uint64_t h = hash_;
    const unsigned char* end = bytes + count * 4;
    // Two values a turn, the chain written out.
    for (; end - bytes >= 8; bytes += 8) {
      h = (h ^ bytes[0]) * kPrime;
      h = (h ^ bytes[1]) * kPrime;
      h = (h ^ bytes[2]) * kPrime;
      h = (h ^ bytes[3]) * kPrime;
      h = (h ^ bytes[4]) * kPrime;
      h = (h ^ bytes[5]) * kPrime;
      h = (h ^ bytes[6]) * kPrime;
      h = (h ^ bytes[7]) * kPrime;
    }
    for (; bytes != end; ++bytes) h = (h ^ *bytes) * kPrime;
    hash_ = h;
  }
  // The values of an array in order, a pair at a time.
  void Add(const std::int32_t* values, int count) {
    int i = 0;
    for (; i + 1 < count; i += 2) AddPairAt(&values[i], &values[i + 1]);
    if (i < count) AddAt(&values[i]);
  }
  std::uint64_t Value() const { return hash_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3u;
  static constexpr std::uint64_t PrimeTo(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i) p *= kPrime;
    return p;
  }
  // The bytes of known values as steps of the hash: the multiplication
  // by the prime's power for the zero bytes they start with, then for each
  // byte that is not zero, the byte and the power for it and the zero
  // bytes after it.
  struct KnownSteps {
    std::uint64_t lead = 1;
    std::size_t count = 0;
    std::uint8_t bytes[32] = {};
    std::uint64_t powers[32] = {};
  };
  template <std::size_t n>
  static constexpr KnownSteps StepsOf(const std::uint32_t (&values)[n]) {
    static_assert(n <= 8);
    KnownSteps steps;
    for (std::size_t i = 0; i < n * 4; ++i) {
      const auto byte = static_cast<std::uint8_t>(values[i / 4] >> (i % 4 * 8));
      if (byte != 0) {
        steps.bytes[steps.count] = byte;
        steps.powers[steps.count] = kPrime;
        ++steps.count;
      } else if (steps.count == 0) {
        steps.lead *= kPrime;
      } else {
        steps.powers[steps.count - 1] *= kPrime;
      }
    }
    return steps;
  }
  template <std::uint32_t... values>
  struct KnownValues {
    static constexpr std::uint32_t kValues[] = {values...};
    static constexpr KnownSteps kSteps = StepsOf(kValues);
    template <std::size_t... i>
    static std::uint64_t Apply(std::uint64_t h, std::index_sequence<i...>) {
      h *= kSteps.lead;
      ((h = (h ^ kSteps.bytes[i]) * kSteps.powers[i]), ...);
      return h;
    }
  };
  static constexpr std::uint64_t kPrimeTo2 = kPrime * kPrime;
  static constexpr std::uint64_t kPrimeTo3 = kPrimeTo2 * kPrime;
  static constexpr std::uint64_t kPrimeTo4 = kPrimeTo2 * kPrimeTo2;
  static constexpr std::uint64_t kPrimeTo8 = kPrimeTo4 * kPrimeTo4;
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

}  // namespace hb
