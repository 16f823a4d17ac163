// The ten best final scores and their file "破壊録".
#pragma once

#include <cstdint>
#include <string>

#include "game/saved_data.h"

namespace hb {

struct Services;

inline constexpr const char* kRecordFileName = "破壊録";

// Puts `score` into the table (ties go above) and sets newRankIndex.
void InsertHighScore(HighScoreTable& table, std::int32_t score);
void ReadRecordFile(HighScoreTable& table, const std::string& dir);
bool WriteRecordFile(const HighScoreTable& table, const std::string& dir);

// The game's own calls: in the save folder of `io`; a save that was written
// is traced.
void ReadRecordFile(Services& io, HighScoreTable& table);
void WriteRecordFile(Services& io, const HighScoreTable& table);

}  // namespace hb
