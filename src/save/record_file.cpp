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

DataFileResult ReadRecordFile(HighScoreTable& table, const std::string& dir) {
  return ReadInt32File(dir, kRecordFileName, table.highScores, kHighScoreCount);
}

DataFileResult WriteRecordFile(const HighScoreTable& table, const std::string& dir) {
  return WriteInt32File(dir, kRecordFileName, table.highScores, kHighScoreCount);
}

void ReadRecordFile(Services& io, HighScoreTable& table) {
  if (!io.dataFiles) return;
  ReportDataFileResult(io.saveDir, kRecordFileName, "not read, the high scores start empty",
                       ReadRecordFile(table, io.saveDir));
}

void WriteRecordFile(Services& io, const HighScoreTable& table) {
  if (!io.dataFiles) return;
  const DataFileResult result = WriteRecordFile(table, io.saveDir);
  if (result) TraceEvent(io.trace, "save", "record");
  ReportDataFileResult(io.saveDir, kRecordFileName, "the high scores were not saved", result);
}

}  // namespace hb
