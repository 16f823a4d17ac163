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
void WriteRecordFile(Services& io, const HighScoreTable& table);

}  // namespace hb
