// Where the fonts of the game's texts come from on this system.
#pragma once

#include <string>

namespace hb::sdl {

// The file of an installed font covering Japanese for a face name: "ＭＳ
// 明朝" (or any name with 明朝 / Mincho) resolves to IPAMincho, every other
// name and nullptr (the default, "ＭＳ ゴシック") to IPAGothic; if those are
// missing, the requested name as fontconfig matches it, then any font that
// covers Japanese. Empty if there is none.
std::string ResolveJapaneseFont(const char* face);

// Whether a face name asks for a Mincho (serif) face: any name with 明朝 or
// Mincho in it.
bool IsMincho(const char* face);

}  // namespace hb::sdl
