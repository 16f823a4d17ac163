#include "save/record_file.h"

#include "app/game.h"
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

void ReadRecordFile(Game& game) { ReadRecordFile(game.records, game.saveDir); }

void WriteRecordFile(Game& game) {
  if (WriteRecordFile(game.records, game.saveDir)) {
    TraceEvent(game.trace, game.frame, "save", "record");
  }
}

}  // namespace hb
