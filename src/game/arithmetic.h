// The game's whole-number and float rules: counters and scores are signed
// 32-bit values that wrap around rather than overflow, and float positions
// become whole pixels by cutting off the fraction.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace hb {

// The low 32 bits of a wide result, read as a signed value (two's
// complement), so that a score pushed past the 32-bit range wraps round.
constexpr std::int32_t WrapToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// a + b in 32 bits, wrapping round.
constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return WrapToInt32(static_cast<std::int64_t>(a) + b);
}

// a / b cut toward zero; INT32_MIN / -1 wraps to INT32_MIN. b must not be 0.
constexpr std::int32_t WrappingDivide(std::int32_t a, std::int32_t b) {
  return WrapToInt32(static_cast<std::int64_t>(a) / b);
}

// A float position as a whole pixel, the fraction cut off toward zero.
// Values past the 32-bit range stick at its ends; NaN becomes 0.
inline std::int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// A float's own bits, and the float of given bits (memcpy: not every C++
// library has bit_cast).
inline std::uint32_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline float FloatFromBits(std::uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace hb
