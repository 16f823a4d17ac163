/*
 * Reports files and fonts that could not be loaded, on stderr. Loadable screens a path before a
 * load, NotLoaded and FontNotLoaded work out the cause after a failure, and both print through
 * TellOnce.
 */
#include "media_sdl/sdl_load_report.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "media_sdl/font_files.h"
#include "system/files.h"

namespace hb::sdl {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Whole lines are compared, so the same path with a different cause is printed again.
void LoadReport::TellOnce(const std::string& line) {
  for (const std::string& said : told_) {
    if (said == line) return;
  }
  told_.push_back(line);
  std::fprintf(stderr, "%s\n", line.c_str());
}

void LoadReport::NotLoaded(const char* path, const char* kind, const char* cause) {
  if (cause == nullptr) {
    const FileStatus status = StatusOf(path);
    if (status.kind == FileKind::Missing) {
      // For a missing file the system's reason is used instead of SDL's last error.
      cause = std::strerror(status.error);
    } else {
      // SDL keeps only its latest message, so report before another SDL call replaces it.
      cause = SDL_GetError();
      if (cause == nullptr || *cause == '\0') cause = "the file is not usable";
    }
  }
  TellOnce(std::string("hatakebuster: ") + path + ": the " + kind +
           " was not loaded: " + OneLine(cause));
}

bool LoadReport::Loadable(const char* path, const char* kind) {
  if (path == nullptr) return false;
  const FileKind there = StatusOf(path).kind;
  // A missing file passes here; only something present but not regular, such as a folder, is
  // refused.
  if (there != FileKind::Missing && there != FileKind::Regular) {
    NotLoaded(path, kind, "it is not a regular file");
    return false;
  }
  return true;
}

void LoadReport::FontNotLoaded(const char* face) {
  // Resolving the face again tells no font found from a font that failed to open.
  const std::string file = ResolveJapaneseFont(face);
  std::string line;
  if (file.empty()) {
    line = std::string("hatakebuster: no installed font covers Japanese (for \"") +
           (face != nullptr ? face : "ＭＳ ゴシック") +
           "\"): its texts are not drawn (fonts-ipafont-gothic and fonts-ipafont-mincho "
           "have them)";
  } else {
    const char* cause = SDL_GetError();
    line = "hatakebuster: " + file + ": the font was not loaded: " +
           OneLine(cause != nullptr && *cause != '\0' ? cause : "the file is not usable");
  }
  TellOnce(line);
}

}  // namespace hb::sdl
