// A checksum of the simulation, the same on every machine and build for the
// same state: replays carry it so that a run that goes its own way is caught
// at the first frame it does. It covers everything but the saved high scores
// and settings, which come from the run's folder rather than its replay.
#pragma once

#include <cstdint>

#include "game/simulation.h"

namespace hb {

std::uint64_t HashSimulation(const Simulation& sim);

// The checksum's hash: 64-bit FNV-1a over 32-bit values, each as its four
// bytes, low byte first. Most of the state is zero, and a zero byte only
// multiplies by the prime, so a zero value costs one multiplication by the
// prime's fourth power and two zero values one by its eighth.
class StateHasher {
 public:
  void Add(std::uint32_t value) {
    if (value == 0) {
      hash_ *= kPrimeTo4;
      return;
    }
    AddDense(value);
  }
  // A value that is seldom zero anywhere, such as a random number: its four
  // bytes written out.
  void AddDense(std::uint32_t value) {
    std::uint64_t h = hash_;
    h = (h ^ (value & 0xffu)) * kPrime;
    h = (h ^ ((value >> 8) & 0xffu)) * kPrime;
    h = (h ^ ((value >> 16) & 0xffu)) * kPrime;
    h = (h ^ (value >> 24)) * kPrime;
    hash_ = h;
  }
  // The values of an array in order, a pair at a time.
  void Add(const std::int32_t* values, int count) {
    int i = 0;
    for (; i + 1 < count; i += 2) {
      const auto a = static_cast<std::uint32_t>(values[i]);
      const auto b = static_cast<std::uint32_t>(values[i + 1]);
      if ((a | b) == 0) {
        hash_ *= kPrimeTo8;
      } else {
        Add(a);
        Add(b);
      }
    }
    if (i < count) Add(static_cast<std::uint32_t>(values[i]));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3u;
  static constexpr std::uint64_t kPrimeTo4 = kPrime * kPrime * kPrime * kPrime;
  static constexpr std::uint64_t kPrimeTo8 = kPrimeTo4 * kPrimeTo4;
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

}  // namespace hb
