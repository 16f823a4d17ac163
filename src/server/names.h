// Player names. A name is kept and shown in Unicode's composed form (NFC):
// 1 to 16 characters, every one assigned, printable and visible, no space
// at either end, in one script or in one of the mixes that Unicode's
// security profile allows (Japanese: Han, Hiragana, Katakana and Latin).
// Two names are the same when their keys are: the key folds case and width
// (NFKC_Casefold) and then maps each character onto the one it can be
// mistaken for (the confusable skeleton of Unicode's UTS #39, ICU's data),
// so that "Ｐotato" (fullwidth), "Pоtato" (Cyrillic о) and "P0tato" are
// "Potato", "ß" is "ss" and "Ä" is "ä".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hb::server {

inline constexpr int kMaxNameCharacters = 16;

struct CheckedName {
  std::string name;  // the NFC form, the one stored and shown
  std::string key;   // NameKey(name)
};

// `raw` as it is kept, or nullopt with the reason in `why`.
std::optional<CheckedName> CheckPlayerName(const std::string& raw, std::string& why);

// The form under which names are compared: the confusable skeleton of the
// case-folded, compatibility-normalised name. Defined for any text (an
// unchecked one from the database too); never holds a control character.
std::string NameKey(const std::string& name);

// A player as the database holds it.
struct StoredName {
  std::int64_t id = 0;
  std::string name;
  std::string key;
};

// What takes the stored keys to those of NameKey, in one transaction.
struct NameKeyChanges {
  // (player, key) to set in this order: each player whose key changes first
  // gets a passing key of its own, then its new one, so that no step makes
  // two rows share a key.
  std::vector<std::pair<std::int64_t, std::string>> updates;
  // One line for the log per pair of players whose names now look alike.
  std::vector<std::string> notes;
};

// The keys of `players` recomputed. Where two names now share a key, the
// player registered first (the smaller id) keeps the plain key; a later one
// gets the key followed by a unit separator and its id, which no name can
// produce: both keep their names and tokens, and no new player can take
// either name.
NameKeyChanges RekeyNames(std::vector<StoredName> players);

}  // namespace hb::server
