// The ten best final scores and their file "破壊録".
#pragma once

#include <cstdint>
#include <string>

#include "game/saved_data.h"
#include "save/data_file.h"

namespace hb {

struct Services;

inline constexpr const char* kRecordFileName = "破壊録";

// Puts `score` into the table (ties go above) and sets newRankIndex.
void InsertHighScore(HighScoreTable& table, std::int32_t score);
DataFileResult ReadRecordFile(HighScoreTable& table, const std::string& dir);
DataFileResult WriteRecordFile(const HighScoreTable& table, const std::string& dir);

// The game's own calls: in the save folder of `io`; a save that was written
// is traced, a file that could not be read or written is named in one line
// on stderr.
void ReadRecordFile(Services& io, HighScoreTable& table);

// Enters `score` in the table and saves it. Under the folder's save lock the
// file is read as it is now, so that a score another game in the same folder
// saved meanwhile is kept beside this one: the table becomes the file's
// scores with those of the table that the file lacks, and the new score goes
// in. When the file is as the table left it, that is InsertHighScore alone.
void SaveHighScore(Services& io, HighScoreTable& table, std::int32_t score);

// Puts into `table` the scores of `saved` that it lacks (counting repeats),
// keeping the ten best; a table equal to `saved` is left as it is.
void MergeHighScores(HighScoreTable& table, const std::int32_t (&saved)[kHighScoreCount]);

// Removes what interrupted saves of both data files left in the save folder.
void RemoveDataFileLeftovers(const Services& io);

}  // namespace hb
