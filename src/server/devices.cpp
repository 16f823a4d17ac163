/*
 * Links further devices to a player through one-time codes, and lists, revokes and marks the
 * devices they have. NewLinkCode draws a code, KeepLinkCode stores its hash, and UseLinkCode
 * exchanges it for a row in `devices`. The registration's token lives in `players` instead, so
 * functions that deal with devices look at both tables. Each storage function does its work in one
 * transaction.
 */
#include "server/devices.h"

#include <cstdlib>

#include "server/moderation.h"
#include "server/tokens.h"

namespace hb::server {
namespace {

// Database columns are read here as text; text that doesn't start with a number gives 0.
std::int64_t Whole(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Used codes are remembered this long past their end, to say so.
constexpr std::int64_t kKeepUsedMs = 24 * 60 * 60 * 1000;

// A code's hash, apart from every token's: a code is never a token.
std::string CodeHash(const std::string& code) { return HashToken("link code " + code); }

}  // namespace

std::string NewLinkCode() {
  unsigned char bytes[kLinkCodeLength];
  RandomBytes(bytes, sizeof bytes);
  std::string code;
  for (std::size_t i = 0; i < kLinkCodeLength; ++i) {
    // Puts the dash before the fifth of the eight characters, and so into the text that gets
    // hashed: a code looked up without it would not be found.
    if (i == kLinkCodeLength / 2) code += '-';
    // 32 letters: the low five bits of a random byte are uniform.
    code += kLinkCodeAlphabet[bytes[i] & 31];
  }
  return code;
}

bool KeepLinkCode(Storage& storage, std::int64_t player, const std::string& code,
                  std::int64_t nowMs) {
  bool kept = false;
  storage.InTransaction([&](SqlTransaction& tx) {
    // Deletes every unused code of the player, expired or not, so at most the new one can be used.
    // Used codes go once their end is more than kKeepUsedMs past.
    tx.Query("DELETE FROM device_codes WHERE player_id = $1 AND (used_ms = 0 OR expires_ms < $2)",
             {player, nowMs - kKeepUsedMs});
    // On a conflict nothing is inserted and RETURNING gives no row, which is how a taken hash
    // shows.
    kept = !tx.Query(
                  "INSERT INTO device_codes(code_hash, player_id, made_ms, expires_ms) "
                  "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING RETURNING id",
                  {CodeHash(code), player, nowMs, nowMs + kLinkCodeLifetimeMs})
                .empty();
  });
  return kept;
}

LinkOutcome UseLinkCode(Storage& storage, const std::string& code, const std::string& tokenHash,
                        std::int64_t nowMs) {
  LinkOutcome outcome;
  storage.InTransaction([&](SqlTransaction& tx) {
    const std::vector<SqlRow> rows = tx.Query(
        "SELECT c.id, c.player_id, c.expires_ms, c.used_ms, p.banned, p.name "
        "FROM device_codes c JOIN players p ON p.id = c.player_id WHERE c.code_hash = $1",
        {CodeHash(code)});
    // No such code: the outcome keeps its default, kUnknown.
    if (rows.empty()) return;
    const SqlRow& row = rows[0];
    // The order decides the answer when several apply: a code both used and expired is reported as
    // used. A code is already expired at the very millisecond of expires_ms.
    if (Whole(row.at(3)) != 0) {
      outcome.kind = LinkOutcome::kUsed;
    } else if (Whole(row.at(2)) <= nowMs) {
      outcome.kind = LinkOutcome::kExpired;
    } else if (Whole(row.at(4)) != 0) {
      outcome.kind = LinkOutcome::kBanned;
    } else if (tx.Query("UPDATE device_codes SET used_ms = $1 WHERE id = $2 AND used_ms = 0 "
                        "RETURNING id",
                        {nowMs, Whole(row.at(0))})
                   .empty()) {
      // Another request used it first.
      outcome.kind = LinkOutcome::kUsed;
    } else {
      // The code was marked used by the UPDATE above, in the same transaction as this insert, so a
      // failed insert that rolls back doesn't use up the code.
      outcome.kind = LinkOutcome::kLinked;
      outcome.player = Whole(row.at(1));
      outcome.name = row.at(5);
      outcome.device = Whole(tx.Query("INSERT INTO devices(player_id, token_hash, created_ms) "
                                      "VALUES ($1, $2, $3) RETURNING id",
                                      {outcome.player, tokenHash, nowMs})
                                 .at(0)
                                 .at(0));
    }
  });
  return outcome;
}

std::vector<DeviceRow> Devices(Storage& storage, std::int64_t player,
                               const std::string& tokenHash) {
  std::vector<DeviceRow> devices;
  // The stored hash may carry the banned prefix, so both forms are compared; a banned player's own
  // device is still marked current.
  const std::string banned = std::string(kBannedTokenPrefix) + tokenHash;
  storage.InTransaction([&](SqlTransaction& tx) {
    // A revoked token ("revoked:...") is no device.
    const std::vector<SqlRow> rows = tx.Query(
        "SELECT 0, created_ms, token_used_ms, token_hash FROM players WHERE id = $1 "
        "AND substr(token_hash, 1, 8) <> 'revoked:' "
        "UNION ALL SELECT id, created_ms, used_ms, token_hash FROM devices WHERE player_id = $1 "
        "ORDER BY 1",
        {player});
    // The registration's row has the constant id 0 (kFirstDevice), and ordering by the first
    // column puts it ahead of the linked devices.
    for (const SqlRow& row : rows) {
      devices.push_back(DeviceRow{Whole(row.at(0)), Whole(row.at(1)), Whole(row.at(2)),
                                  row.at(3) == tokenHash || row.at(3) == banned});
    }
  });
  return devices;
}

bool RevokeDevice(Storage& storage, std::int64_t player, std::int64_t device) {
  bool revoked = false;
  storage.InTransaction([&](SqlTransaction& tx) {
    // This token is a column of the player's row, so it is overwritten rather than deleted. The
    // condition on 'revoked:' makes a second revoke match no row and return false.
    if (device == kFirstDevice) {
      // Nothing a client can send hashes to this (as the operators' revoke).
      revoked = !tx.Query(
                       "UPDATE players SET token_hash = $1 WHERE id = $2 "
                       "AND substr(token_hash, 1, 8) <> 'revoked:' RETURNING id",
                       {"revoked:" + NewToken(), player})
                     .empty();
    } else {
      // The player's id is part of the condition, so a device id of another player matches
      // nothing.
      revoked = !tx.Query("DELETE FROM devices WHERE id = $1 AND player_id = $2 RETURNING id",
                          {device, player})
                     .empty();
    }
  });
  return revoked;
}

void TouchDevice(Storage& storage, const std::string& tokenHash, std::int64_t nowMs) {
  storage.InTransaction([&](SqlTransaction& tx) {
    // The caller needn't know which table holds the token: an update that matches no row changes
    // nothing.
    tx.Query("UPDATE players SET token_used_ms = $1 WHERE token_hash = $2", {nowMs, tokenHash});
    tx.Query("UPDATE devices SET used_ms = $1 WHERE token_hash = $2", {nowMs, tokenHash});
  });
}

}  // namespace hb::server
