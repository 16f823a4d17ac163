// libFuzzer target: the record file "破壊録" as the game reads and rewrites
// it. Any bytes read give the entries the file covers and zeros for the
// rest; the table written back is exactly its 40 bytes, and nothing else is
// left in the folder.
#include <cstdint>

#include "data_file_fuzz.h"
#include "save/record_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hb::fuzz;
  const std::string& folder = Folder();
  const std::string path = folder + "/" + hb::kRecordFileName;
  WriteFile(path, data, size);

  hb::HighScoreTable table;
  Require(hb::ReadRecordFile(table, folder).ok);
  const std::vector<std::int32_t> read(table.highScores, table.highScores + hb::kHighScoreCount);
  Require(read == Expected(data, size, std::vector<std::int32_t>(hb::kHighScoreCount, 0)));

  Require(hb::WriteRecordFile(table, folder).ok);
  Require(ReadFile(path) == Encoded(read));
  return 0;
}
