#include "save/record_file.h"

#include "game/services.h"
#include "save/data_file.h"

namespace hb {

void InsertHighScore(HighScoreTable& table, std::int32_t score) {
  int rank = 0;
  while (rank < kHighScoreCount && score < table.highScores[rank]) ++rank;
  if (rank == kHighScoreCount) {
    table.newRankIndex = -1;
    return;
  }
  for (int i = kHighScoreCount - 1; i > rank; --i) table.highScores[i] = table.highScores[i - 1];
  table.highScores[rank] = score;
  table.newRankIndex = rank;
}

void ReadRecordFile(HighScoreTable& table, const std::string& dir) {
  ReadInt32File(dir + "/" + kRecordFileName, table.highScores, kHighScoreCount);
}

bool WriteRecordFile(const HighScoreTable& table, const std::string& dir) {
  return WriteInt32File(dir + "/" + kRecordFileName, table.highScores, kHighScoreCount);
}

void ReadRecordFile(Services& io, HighScoreTable& table) { ReadRecordFile(table, io.saveDir); }

void WriteRecordFile(Services& io, const HighScoreTable& table) {
  if (WriteRecordFile(table, io.saveDir)) TraceEvent(io.trace, "save", "record");
}

}  // namespace hb
