// A player's devices over the API: a one-time code made on one device and
// used on another, which gets a token of its own; the devices listed and
// revoked one by one (devices.h).
#include <nlohmann/json.hpp>

#include "server/devices.h"
#include "server/log.h"
#include "server/request_bodies.h"
#include "server/score_server.h"
#include "server/tokens.h"

namespace hb::server {
namespace {

using nlohmann::json;

// Turns device requests into calls on the store and their outcomes into HTTP answers. PostDevice
// serves a client that has no token yet, so the code in its body stands for the player; the other
// handlers learn the player from the bearer token through Authorise. A code kept by PostLinkCode
// is spent by PostDevice together with a fresh token's hash. Each handler returns as soon as a
// helper has written its refusal into the response. Answer writes the successes, replacing invalid
// UTF-8 because dump would otherwise throw on it.
void Answer(HttpResponse& res, int status, const json& body) {
  res.Set(status, "application/json", body.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

// Codes draw on the same allowance by address as tickets. That limit comes before Authorise, so
// requests with a bad token use it up too; the limit by player has to wait until the player is
// known.
void ScoreServer::PostLinkCode(const HttpRequest& req, HttpResponse& res) {
  const std::int64_t now = clock_();
  if (!Allowed(ticketsByAddress_, AddressKey(req.remoteAddress), now, res)) return;
  const std::optional<std::int64_t> player = Authorise(req, res);
  if (!player || !Allowed(codesByPlayer_, std::to_string(*player), now, res)) return;
  // 40 random bits: a hash already taken is drawn again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string code = NewLinkCode();
    // The code is kept in its normalised form, while the answer shows it as it was drawn.
    if (!KeepLinkCode(storage_, *player, *NormaliseLinkCode(code), now)) continue;
    LogEvent("info", "link_code", "player " + std::to_string(*player) + " made a device code",
             {{"player", *player}, {"address", req.remoteAddress}});
    Answer(res, 201,
           json{{"code", code},
                {"expiresMs", now + kLinkCodeLifetimeMs},
                {"seconds", kLinkCodeLifetimeMs / 1000}});
    return;
  }
  // Reached only when four draws in a row could not be kept.
  SetJsonError(res, 503, "no code could be made; try again");
}

// The address is checked first, so one that is over its own limit takes nothing from the allowance
// all share under the key "". Both come before the body is parsed, so malformed bodies count as
// tries.
void ScoreServer::PostDevice(const HttpRequest& req, HttpResponse& res) {
  const std::int64_t now = clock_();
  // Every try counts, right or wrong: codes are few enough to guess.
  if (!Allowed(linksByAddress_, AddressKey(req.remoteAddress), now, res) ||
      !Allowed(linksInAll_, "", now, res)) {
    return;
  }
  std::string code, error;
  if (!ParseCodeBody(req.body, code, error)) {
    SetJsonError(res, 400, error);
    return;
  }
  // Made before the code is tried, because UseLinkCode takes the token's hash along with the code.
  // The plain token leaves only in the 201 below and is dropped on every other outcome.
  const std::string token = NewToken();
  const LinkOutcome outcome = UseLinkCode(storage_, code, HashToken(token), now);
  // Only kLinked goes on past the switch, so the player, name and device of the outcome are read
  // only for a link that was made.
  switch (outcome.kind) {
    case LinkOutcome::kLinked:
      break;
    case LinkOutcome::kUnknown:
      SetJsonError(res, 404, "no such code: check it, or make a new one on the other device");
      return;
    case LinkOutcome::kUsed:
      SetJsonError(res, 410, "this code has been used: make a new one on the other device");
      return;
    case LinkOutcome::kExpired:
      SetJsonError(res, 410, "this code has expired: make a new one on the other device");
      return;
    case LinkOutcome::kBanned:
      SetJsonError(res, 403, "this player is banned");
      return;
  }
  LogEvent(
      "info", "device_linked",
      "player " + std::to_string(outcome.player) + " linked device " +
          std::to_string(outcome.device),
      {{"player", outcome.player}, {"device", outcome.device}, {"address", req.remoteAddress}});
  Answer(res, 201,
         json{{"player", outcome.player},
              {"name", outcome.name},
              {"token", token},
              {"device", outcome.device}});
}

// The hash of the token that made this request goes to Devices, whose rows then carry the flag
// sent as "this".
void ScoreServer::GetDevices(const HttpRequest& req, HttpResponse& res) {
  std::string tokenHash;
  const std::optional<std::int64_t> player = Authorise(req, res, &tokenHash);
  if (!player) return;
  json devices = json::array();
  for (const DeviceRow& device : Devices(storage_, *player, tokenHash)) {
    // A usedMs of 0 goes out as null, not as a time in 1970.
    devices.push_back(json{{"device", device.id},
                           {"createdMs", device.createdMs},
                           {"usedMs", device.usedMs != 0 ? json(device.usedMs) : json()},
                           {"this", device.current}});
  }
  Answer(res, 200, json{{"player", *player}, {"devices", devices}});
}

void ScoreServer::DeleteDevice(const HttpRequest& req, HttpResponse& res) {
  const std::optional<std::int64_t> player = Authorise(req, res);
  if (!player) return;
  std::int64_t device = 0;
  // ParseId must run before RevokeDevice, as it fills in the id. A missing id, a malformed one and
  // a refused revocation all give the same 404.
  if (req.matches.empty() || !ParseId(req.matches[0], device) ||
      !RevokeDevice(storage_, *player, device)) {
    SetJsonError(res, 404, "no such device of this player");
    return;
  }
  LogEvent("info", "device_revoked",
           "player " + std::to_string(*player) + " revoked device " + std::to_string(device),
           {{"player", *player}, {"device", device}});
  Answer(res, 200, json{{"device", device}, {"revoked", true}});
}

}  // namespace hb::server
