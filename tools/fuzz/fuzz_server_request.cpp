// libFuzzer target: what the score server takes from clients. The first byte
// picks the reader (a player's body, a run's body, a bearer header, an id,
// a ticket's body, a day of the daily challenge, a device's code);
// the rest is its input. Whatever the bytes, each reader gives a value within
// its bounds or a refusal with a message, and a name it accepts is UTF-8 of
// at most 16 characters, in its composed form, that the page can escape.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/days.h"
#include "server/names.h"
#include "server/request_bodies.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  switch (data[0] % 7) {
    case 0: {
      std::string name;
      if (!hb::server::ParsePlayerBody(text, name, error)) {
        Require(!error.empty());
        break;
      }
      if (const auto checked = hb::server::CheckPlayerName(name, error)) {
        // At most 16 characters of at most 4 bytes; no control byte; its
        // own form again when checked once more, under the same key.
        const std::string& kept = checked->name;
        Require(!kept.empty() && kept.size() <= 64);
        for (const char c : kept) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
        const auto again = hb::server::CheckPlayerName(kept, error);
        Require(again && again->name == kept && again->key == checked->key);
        Require(!checked->key.empty() && checked->key == hb::server::NameKey(kept));
      } else {
        Require(!error.empty());
      }
      break;
    }
    case 1: {
      hb::server::RunBody run;
      if (hb::server::ParseRunBody(text, run, error)) {
        Require(run.ticket >= 1 && run.round >= 1);
        Require(run.score >= INT32_MIN && run.score <= INT32_MAX);
      } else {
        Require(!error.empty());
      }
      break;
    }
    case 2: {
      std::string token;
      if (hb::server::ParseBearer(text, token)) Require(token.size() == 64);
      break;
    }
    case 3: {
      std::int64_t id = -1;
      if (hb::server::ParseId(text, id)) Require(id >= 0);
      break;
    }
    case 4: {
      bool daily = true;
      if (!hb::server::ParseTicketBody(text, daily, error)) Require(!error.empty() && !daily);
      // A race taken names a run that can be: best, the leader or an id.
      hb::server::RaceChoice race;
      using Kind = hb::server::RaceChoice::Kind;
      if (hb::server::ParseTicketRace(text, race, error)) {
        Require(race.kind != Kind::Run || race.run > 0);
      } else {
        Require(!error.empty() && race.kind == Kind::None);
      }
      break;
    }
    case 6: {
      // A code taken is 8 characters of the alphabet, read the same again.
      std::string code;
      if (!hb::server::ParseCodeBody(text, code, error)) {
        Require(!error.empty());
        break;
      }
      Require(code.size() == hb::server::kLinkCodeLength);
      for (const char c : code) Require(std::strchr(hb::server::kLinkCodeAlphabet, c) != nullptr);
      Require(hb::server::NormaliseLinkCode(code) == code);
      break;
    }
    default: {
      // A day taken is a day of 1970 to 9999 written as it was given.
      if (const auto day = hb::server::ParseDay(text)) {
        Require(*day >= 0 && *day <= 2932896 && hb::server::DayText(*day) == text);
      }
      break;
    }
  }
  return 0;
}
