// A stdio stream whose text a test can read back: what the game writes to a
// trace, a recording or its stats, kept to be looked at. The stream is a
// file in a scratch folder of its own, so it works alike on every system.
#pragma once

#include <cstdio>
#include <string>

#include "support/scratch_dir.h"
#include "system/files.h"

namespace hb::testing {

class CapturedText {
 public:
  CapturedText()
      : path_(dir_.File("text")),
        file_(dir_.Path().empty() ? nullptr : OpenFile(path_.c_str(), "w")) {}
  ~CapturedText() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedText(const CapturedText&) = delete;
  CapturedText& operator=(const CapturedText&) = delete;

  // The stream to hand to the game; open for writing until the end.
  std::FILE* File() const { return file_; }

  // Everything written to the stream so far, byte for byte.
  std::string Text() const {
    std::string text;
    if (file_ == nullptr) return text;
    std::fflush(file_);
    std::FILE* in = OpenFile(path_.c_str(), "r");
    if (in == nullptr) return text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
    std::fclose(in);
    return text;
  }

 private:
  ScratchDir dir_;
  std::string path_;
  std::FILE* file_;
};

}  // namespace hb::testing
