/*
 * Draws tokens and ticket seeds from the kernel's random source through RandomBytes, whose
 * exception passes on to the caller, and writes tokens and their hashes in the same lowercase hex.
 */
#include "server/tokens.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace hb::server {

void RandomBytes(unsigned char* out, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    // May fill less than asked, so each pass resumes at the first unfilled byte.
    const ssize_t n = getrandom(out + got, count - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random numbers from the system");
    }
    got += static_cast<std::size_t>(n);
  }
}

namespace {

std::string Hex(const unsigned char* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string NewToken() {
  unsigned char bytes[32];
  RandomBytes(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

std::string HashToken(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Hashes the token's text, not the bytes it spells: the same digits in upper case would give
  // another hash.
  if (EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return Hex(digest, length);
}

std::uint32_t RandomSeed() {
  unsigned char bytes[4];
  RandomBytes(bytes, sizeof bytes);
  // Widened before the shift: a byte of 128 or more shifted by 24 would overflow an int.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace hb::server
