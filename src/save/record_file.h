// The ten best final scores and their file "破壊録".
#pragma once

#include <cstdint>
#include <string>

#include "save/saved_data.h"

namespace hb {

struct Game;

inline constexpr const char* kRecordFileName = "破壊録";

// Puts `score` into the table (ties go above) and sets newRankIndex.
void InsertHighScore(HighScoreTable& table, std::int32_t score);
void ReadRecordFile(HighScoreTable& table, const std::string& dir);
bool WriteRecordFile(const HighScoreTable& table, const std::string& dir);

// The game's own calls: the table of `game`, in its save directory, traced.
void ReadRecordFile(Game& game);
void WriteRecordFile(Game& game);

}  // namespace hb
