/*
 * Keeps the high score table sorted from best to worst and in step with its file. Saving runs in a
 * fixed order under a lock: read the file, merge its scores into the table, insert the new score,
 * write the table back. Without data files only the table in memory changes.
 */
#include "save/record_file.h"

#include <algorithm>
#include <functional>

#include "game/services.h"
#include "save/data_file.h"
#include "save/settings_file.h"
#include "system/files.h"

namespace hb {

// Relies on the table being in descending order. A score of 70 entering 90, 70, 50 stops at index
// 1, above the equal one; the rest move down and the last drops out.
void InsertHighScore(HighScoreTable& table, std::int32_t score) {
  int rank = 0;
  while (rank < kHighScoreCount && score < table.highScores[rank]) ++rank;
  if (rank == kHighScoreCount) {
    table.newRankIndex = -1;
    return;
  }
  // Runs from the bottom up so that each entry is copied before it is overwritten.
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

void MergeHighScores(HighScoreTable& table, const std::int32_t (&saved)[kHighScoreCount]) {
  if (std::equal(saved, saved + kHighScoreCount, table.highScores)) return;
  std::int32_t all[2 * kHighScoreCount];
  std::copy(table.highScores, table.highScores + kHighScoreCount, all);
  int count = kHighScoreCount;
  // Each table entry can answer for one saved score only. If the table holds 50 twice and the file
  // three times, one more 50 is added.
  bool matched[kHighScoreCount] = {};
  for (const std::int32_t score : saved) {
    int i = 0;
    while (i < kHighScoreCount && (matched[i] || table.highScores[i] != score)) ++i;
    if (i < kHighScoreCount) {
      matched[i] = true;
    } else {
      all[count++] = score;
    }
  }
  std::sort(all, all + count, std::greater<>());
  std::copy(all, all + kHighScoreCount, table.highScores);
}

void SaveHighScore(Services& io, HighScoreTable& table, std::int32_t score) {
  if (!io.dataFiles) {
    InsertHighScore(table, score);
    TraceEvent(io.trace, "save", "record");
    return;
  }
  // Held until the function returns, so reading and writing form one step for other holders of the
  // lock.
  const SaveLock lock(io.saveDir.c_str(), kRecordFileName);
  HighScoreTable saved;
  // If the read fails, the table in memory goes on alone.
  if (ReadRecordFile(saved, io.saveDir)) MergeHighScores(table, saved.highScores);
  // Comes after the merge, because newRankIndex must give the place in the merged table.
  InsertHighScore(table, score);
  const DataFileResult result = WriteRecordFile(table, io.saveDir);
  if (result) TraceEvent(io.trace, "save", "record");
  ReportDataFileResult(io.saveDir, kRecordFileName, "the high scores were not saved", result);
}

void RemoveDataFileLeftovers(const Services& io) {
  if (!io.dataFiles) return;
  RemoveLeftovers(io.saveDir.c_str(), kRecordFileName);
  RemoveLeftovers(io.saveDir.c_str(), kSettingsFileName);
}

}  // namespace hb
