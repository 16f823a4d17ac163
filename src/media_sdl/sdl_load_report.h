// What the SDL media layer says about picture, sound and font files that did
// not load: one line on stderr for each, the file and why, said once.
#pragma once

#include <string>
#include <vector>

namespace hb::sdl {

// `text` on one line: its line breaks become spaces.
std::string OneLine(std::string text);

class LoadReport {
 public:
  // Only regular files are opened as pictures and sounds: a FIFO or a
  // device under an asset's name would hold the game up or feed it without
  // end. false (and said) for anything else; a missing file is left to the
  // load to report.
  bool Loadable(const char* path, const char* kind);
  // A file that did not load: the file and why. `cause` nullptr: the
  // system's word for a missing file, else SDL's own.
  void NotLoaded(const char* path, const char* kind, const char* cause = nullptr);
  // Once for each font file (or missing font) that fails: the texts in it
  // are not drawn.
  void FontNotLoaded(const char* face);

 private:
  // One line on stderr, unless it has been said already (a file loaded
  // twice fails twice).
  void TellOnce(const std::string& line);

  std::vector<std::string> told_;
};

}  // namespace hb::sdl
