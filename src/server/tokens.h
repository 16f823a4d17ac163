// Secrets: players' tokens (256 random bits, kept only as a hash) and the
// seeds of tickets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hb::server {

// `count` random bytes from the system.
void RandomBytes(unsigned char* out, std::size_t count);

// 32 random bytes from the system, as 64 hexadecimal digits.
std::string NewToken();

// The SHA-256 of a token, as 64 hexadecimal digits: what the table keeps.
std::string HashToken(const std::string& token);

// A random seed for a ticket.
std::uint32_t RandomSeed();

}  // namespace hb::server
