// A player's devices: the token they registered with and one more token
// for each device they linked by a one-time code. A code is made with a
// token, shown to the player and typed on the other device within ten
// minutes; it is used once, and kept only as its hash. Written once for
// both backends, on Storage's transactions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/request_bodies.h"
#include "server/storage.h"

namespace hb::server {

// A code is kLinkCodeLength characters of kLinkCodeAlphabet
// (request_bodies.h), shown in two groups of four: "ABCD-EFGH", 40 random
// bits, for ten minutes.
inline constexpr std::int64_t kLinkCodeLifetimeMs = 10 * 60 * 1000;

// The id the registration's own token has among a player's devices.
inline constexpr std::int64_t kFirstDevice = 0;

// A new random code, as shown: "ABCD-EFGH".
std::string NewLinkCode();

// Keeps `code` (NormaliseLinkCode's form) for player `player` until
// `nowMs` + kLinkCodeLifetimeMs, in place of any unused code they had.
// False when its hash is taken (a new code is then drawn).
bool KeepLinkCode(Storage& storage, std::int64_t player, const std::string& code,
                  std::int64_t nowMs);

struct LinkOutcome {
  enum Kind {
    kLinked,   // the new device's token is kept: `player`, `name`, `device`
    kUnknown,  // no such code (never made, or replaced by a newer one)
    kUsed,
    kExpired,
    kBanned,
  };
  Kind kind = kUnknown;
  std::int64_t player = 0;
  std::string name;
  std::int64_t device = 0;
};

// Uses `code` (NormaliseLinkCode's form) at `nowMs`: the device of token
// hash `tokenHash` joins the code's player. Once only, whatever runs at
// the same time.
LinkOutcome UseLinkCode(Storage& storage, const std::string& code, const std::string& tokenHash,
                        std::int64_t nowMs);

struct DeviceRow {
  std::int64_t id = 0;  // kFirstDevice for the registration's token
  std::int64_t createdMs = 0;
  std::int64_t usedMs = 0;  // when it last asked for a ticket; 0 for never
  bool current = false;     // the token `tokenHash` given to Devices
};

// Player `player`'s devices whose tokens work (or are banned), first the
// registration's; `current` marks the one of `tokenHash`.
std::vector<DeviceRow> Devices(Storage& storage, std::int64_t player, const std::string& tokenHash);

// Forgets the token of device `device` of player `player`; false when they
// have no such device.
bool RevokeDevice(Storage& storage, std::int64_t player, std::int64_t device);

// Notes that the token of hash `tokenHash` was used at `nowMs`.
void TouchDevice(Storage& storage, const std::string& tokenHash, std::int64_t nowMs);

}  // namespace hb::server
