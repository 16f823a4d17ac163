// The command line on Windows: the words the program was started with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/arguments.h"

namespace hb {
namespace {

TEST(CommandLineWords, AreTheWordsTheProgramWasStartedWith) {
  // The words given are only taken when the system has none of its own.
  char given[] = "given";
  char* argv[] = {given, nullptr};
  const CommandLineWords words(1, argv);
  const std::vector<std::string> started = ::testing::internal::GetArgvs();
  ASSERT_EQ(words.Count(), static_cast<int>(started.size()));
  for (int i = 0; i < words.Count(); ++i) EXPECT_EQ(words.Words()[i], started[i]) << i;
}

}  // namespace
}  // namespace hb
