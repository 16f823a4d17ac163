// A scratch folder for the tests of the program's own files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace hb::testing {

class ProgramFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch.File(name); }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(Utf8Path(Path(name)), std::ios::binary) << text;
  }

  ScratchDir scratch;
};

}  // namespace hb::testing
