#include "server/names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace hb::server {
namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

void Require(UErrorCode status, const char* what) {
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("ICU: ") + what + ": " + u_errorName(status));
}

// The spoof checker of every thread (its checks are const and thread safe):
// a name is no looser than "highly restrictive" (one script, or Latin with
// Han and kana, Han and Bopomofo, or Han and Hangul), does not mix kinds of
// digits and does not stack the same combining mark.
const USpoofChecker& Checker() {
  static const std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> c(uspoof_open(&status), uspoof_close);
    Require(status, "uspoof_open");
    uspoof_setChecks(c.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE,
                     &status);
    uspoof_setRestrictionLevel(c.get(), USPOOF_HIGHLY_RESTRICTIVE);
    Require(status, "uspoof_setChecks");
    return c;
  }();
  return *checker;
}

// Graphic characters that draw nothing and that Unicode gives no property
// for: U+2800 BRAILLE PATTERN BLANK and U+1D159 MUSICAL SYMBOL NULL NOTEHEAD.
// (The Hangul fillers U+115F, U+1160, U+3164 and U+FFA0 are default
// ignorable, as are the zero-width characters.)
bool BlankGraphic(UChar32 c) { return c == 0x2800 || c == 0x1D159; }

std::string Hex(UChar32 c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Why character `c` may not be in a name, or "".
std::string RefusedCharacter(UChar32 c) {
  const auto type = static_cast<UCharCategory>(u_charType(c));
  if (u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT) || type == U_CONTROL_CHAR ||
      type == U_SURROGATE || type == U_PRIVATE_USE_CHAR || type == U_LINE_SEPARATOR ||
      type == U_PARAGRAPH_SEPARATOR) {
    return "a name holds only printable characters";
  }
  if (type == U_UNASSIGNED)
    return "a name holds only assigned characters, and " + Hex(c) + " is not";
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || BlankGraphic(c)) {
    return "a name holds no invisible or blank characters, and " + Hex(c) + " is one";
  }
  if (type == U_FORMAT_CHAR) return "a name holds only printable characters";
  return "";
}

icu::UnicodeString Normalised(const icu::Normalizer2* form, const icu::UnicodeString& text,
                              UErrorCode& status) {
  Require(status, "the Unicode normalisation data");
  icu::UnicodeString out = form->normalize(text, status);
  Require(status, "normalize");
  return out;
}

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<CheckedName> CheckPlayerName(const std::string& raw, std::string& why) {
  std::vector<char32_t> cps;
  if (!DecodeUtf8(raw, cps)) {
    why = "the name is not UTF-8";
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString nfc = Normalised(icu::Normalizer2::getNFCInstance(status),
                                            icu::UnicodeString::fromUTF8(raw), status);
  const int32_t characters = nfc.countChar32();
  if (characters < 1 || characters > kMaxNameCharacters) {
    why = "a name is 1 to 16 characters";
    return std::nullopt;
  }
  for (int32_t i = 0; i < nfc.length(); i = nfc.moveIndex32(i, 1)) {
    why = RefusedCharacter(nfc.char32At(i));
    if (!why.empty()) return std::nullopt;
  }
  // With every invisible character refused, a name whose ends are not
  // spaces draws something.
  if (u_isUWhiteSpace(nfc.char32At(0)) || u_isUWhiteSpace(nfc.char32At(nfc.length() - 1))) {
    why = "a name neither starts nor ends with a space";
    return std::nullopt;
  }
  const int32_t spoof = uspoof_check2UnicodeString(&Checker(), nfc, nullptr, &status);
  Require(status, "uspoof_check2");
  if ((spoof & USPOOF_RESTRICTION_LEVEL) != 0) {
    why = "a name keeps to one script (Japanese may mix kanji, kana and Latin letters)";
    return std::nullopt;
  }
  if ((spoof & USPOOF_MIXED_NUMBERS) != 0) {
    why = "a name keeps to one kind of digits";
    return std::nullopt;
  }
  if (spoof != 0) {
    why = "a name does not stack the same accent twice";
    return std::nullopt;
  }
  CheckedName checked{Utf8(nfc), ""};
  checked.key = NameKey(checked.name);
  // Keys with these separators are those RekeyNames makes.
  if (checked.key.empty() || checked.key.find_first_of("\x1e\x1f") != std::string::npos) {
    why = "a name holds only printable characters";
    return std::nullopt;
  }
  return checked;
}

// Case and width are folded first, so that the skeleton sees "POTATO" and
// "Ｐotato" as "potato", and once more after it, since some of the
// characters it maps to are capitals: "0" becomes "O", and "P0tato" is
// "Potato" too.
std::string NameKey(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  const icu::UnicodeString folded = Normalised(fold, icu::UnicodeString::fromUTF8(name), status);
  icu::UnicodeString skeleton;
  uspoof_getSkeletonUnicodeString(&Checker(), 0, folded, skeleton, &status);
  Require(status, "uspoof_getSkeleton");
  return Utf8(Normalised(fold, skeleton, status));
}

NameKeyChanges RekeyNames(std::vector<StoredName> players) {
  std::sort(players.begin(), players.end(),
            [](const StoredName& a, const StoredName& b) { return a.id < b.id; });
  NameKeyChanges changes;
  std::vector<std::pair<std::int64_t, std::string>> finals;
  std::map<std::string, std::int64_t> owners;  // key -> the player holding it
  for (const StoredName& player : players) {
    const std::string plain = NameKey(player.name);
    std::string key = plain;
    const auto [owner, fresh] = owners.try_emplace(plain, player.id);
    if (!fresh) {
      key = plain + '\x1f' + std::to_string(player.id);
      while (!owners.try_emplace(key, player.id).second) key += '\x1f';
      changes.notes.push_back("players " + std::to_string(owner->second) + " and " +
                              std::to_string(player.id) +
                              " have names that now look alike: both keep them, and no new "
                              "player can take either");
    }
    if (key == player.key) continue;
    changes.updates.emplace_back(player.id, '\x1e' + std::to_string(player.id));
    finals.emplace_back(player.id, key);
  }
  changes.updates.insert(changes.updates.end(), finals.begin(), finals.end());
  return changes;
}

}  // namespace hb::server
