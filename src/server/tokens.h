// Secrets: players' tokens (256 random bits, kept only as a hash) and the
// seeds of tickets.
#pragma once

#include <cstdint>
#include <string>

namespace hb::server {

// 32 random bytes from the system, as 64 hexadecimal digits.
std::string NewToken();

// The SHA-256 of a token, as 64 hexadecimal digits: what the table keeps.
std::string HashToken(const std::string& token);

// A random seed for a ticket.
std::uint32_t RandomSeed();

}  // namespace hb::server
