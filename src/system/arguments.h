// The words of the command line as UTF-8 on every system: on Windows they
// are taken from the system's own UTF-16 command line (main's argv is in the
// machine's code page there, which cannot hold every name); elsewhere they
// are argv as it is.
#pragma once

#include <string>
#include <vector>

namespace hb {

class CommandLineWords {
 public:
  CommandLineWords(int argc, char** argv);
  int Count() const { return static_cast<int>(words_.size()); }
  const char* const* Words() const { return words_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<const char*> words_;
};

}  // namespace hb
