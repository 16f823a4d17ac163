// What clients send: the JSON bodies of the API's requests and the bearer
// token, checked field by field. Nothing here trusts its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hb::server {

// Text fields never hold a NUL character.

// {"name": N}
bool ParsePlayerBody(const std::string& body, std::string& name, std::string& error);

struct RunBody {
  std::int64_t ticket = 0;
  std::int32_t round = 0;
  std::int64_t score = 0;
  std::string replay;
};

// {"ticket": K, "round": R, "score": C, "replay": "..."}
bool ParseRunBody(const std::string& body, RunBody& run, std::string& error);

// A ticket's request: nothing, {} or {"daily": true|false}.
bool ParseTicketBody(const std::string& body, bool& daily, std::string& error);

// The run a raced ticket is for: the player's own best verified run, the
// table's first, or a run by its id.
struct RaceChoice {
  enum class Kind { None, Best, Leader, Run };
  Kind kind = Kind::None;
  std::int64_t run = 0;  // Run: its id
};

// The race of a ticket's request: none, or {"race": "best" | "leader" | RUN}
// (RUN a whole number or its decimal digits).
bool ParseTicketRace(const std::string& body, RaceChoice& race, std::string& error);
// A code that links a device (devices.h): 8 characters of these 32 (no 0,
// O, 1 or I).
inline constexpr const char* kLinkCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kLinkCodeLength = 8;

// The code's 8 characters from what a player typed: letters of either case,
// dashes and spaces anywhere; nullopt for anything else.
std::optional<std::string> NormaliseLinkCode(const std::string& typed);

// {"code": C}: a code that links a device, as NormaliseLinkCode reads it,
// into `code`.
bool ParseCodeBody(const std::string& body, std::string& code, std::string& error);

// "Bearer T" with T of 64 hexadecimal digits; false otherwise.
bool ParseBearer(const std::string& header, std::string& token);

// A whole number from a path or query: 1 to 18 decimal digits, nothing else.
bool ParseId(const std::string& text, std::int64_t& id);

}  // namespace hb::server
