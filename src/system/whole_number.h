// Whole numbers as the command line and replay files write them.
#pragma once

#include <cstdint>
#include <string_view>

namespace hb {

// Decimal digits only, from 0 to max (at most 10 digits); false otherwise.
inline bool ParseWholeNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value <= max;
}

}  // namespace hb
