// Player names: 1 to 16 characters of printable Unicode, unique ignoring
// ASCII case.
#pragma once

#include <string>

namespace hb::server {

inline constexpr int kMaxNameCharacters = 16;

// Whether `name` is acceptable; false with the reason in `why`.
bool ValidPlayerName(const std::string& name, std::string& why);

// The form under which names are compared: ASCII letters in lower case.
std::string NameKey(const std::string& name);

}  // namespace hb::server
