// Every file of pictures and sounds the game reads, by its path under the
// game's folder. The asset generator writes exactly these files, and the
// game loads exactly these.
#pragma once

#include <cstdint>

namespace hb {

// Sound effect slots, in load order, then the two music tracks.
enum SoundId : std::int32_t {
  sndCursor = 0,
  sndConfirm = 1,
  sndCancel = 2,
  sndJingle1 = 3,
  sndJingle2 = 4,
  sndFire = 5,
  sndRail = 6,
  sndDon = 7,
  sndSplash = 8,
  sndWhistle = 9,
  sndJingle3 = 10,
  sndJingle4 = 11,
  bgmTitle = 12,
  bgmPlay = 13,
};
inline constexpr int kSeCount = 12;
inline constexpr int kBgmCount = 2;
inline constexpr int kSoundCount = kSeCount + kBgmCount;

struct SoundFile {
  const char* name;  // the slot's name, as the trace writes it
  const char* path;
};

// In SoundId order.
inline constexpr SoundFile kSoundFiles[kSoundCount] = {
    {"sndCursor", "sound/sentaku1.ogg"},   {"sndConfirm", "sound/koukaon3_2.wav"},
    {"sndCancel", "sound/キャンセル.ogg"}, {"sndJingle1", "sound/ジングル1.ogg"},
    {"sndJingle2", "sound/ジングル2.ogg"}, {"sndFire", "sound/ドカン.ogg"},
    {"sndRail", "sound/トレイン.ogg"},     {"sndDon", "sound/ドン.ogg"},
    {"sndSplash", "sound/バチャ.ogg"},     {"sndWhistle", "sound/ホイッスル.ogg"},
    {"sndJingle3", "sound/ジングル3.ogg"}, {"sndJingle4", "sound/ジングル4.ogg"},
    {"bgmTitle", "sound/tomato.ogg"},      {"bgmPlay", "sound/tarakopasuta.ogg"},
};

// Where each piece of music starts again when it loops: its opening plays
// once, the rest repeats.
inline constexpr int kBgmTitleLoopStartMs = 18000;
inline constexpr int kBgmPlayLoopStartMs = 58000;

// The pictures. The tomato strip holds five cells of 64 x 64 in a row.
inline constexpr const char* kHowToPicture = "graph/tomatreadme.png";
inline constexpr const char* kOptionsPicture =
    "graph/configtomato.png";  // also the loading picture
inline constexpr const char* kPotatoPicture = "graph/jagaimo.png";
inline constexpr const char* kTomatoStripPicture = "graph/tomato.png";
inline constexpr int kTomatoStripCells = 5;
inline constexpr int kTomatoCellSize = 64;
inline constexpr const char* kCannonPicture = "graph/jagaimoho.png";
inline constexpr const char* kRailPicture = "graph/rail.png";
inline constexpr const char* kGrassPicture = "graph/kusa32.png";
inline constexpr const char* kTitlePicture = "graph/hittomato.png";
inline constexpr const char* kResultsPicture = "graph/result.png";

inline constexpr const char* kPictureFiles[] = {
    kHowToPicture, kOptionsPicture, kPotatoPicture, kTomatoStripPicture, kCannonPicture,
    kRailPicture,  kGrassPicture,   kTitlePicture,  kResultsPicture,
};

// The window's icon: beside the game in a build, and below share/icons, with
// the desktop's icons, in an installation.
inline constexpr const char* kBuiltIcon = "icons/64/hatakebuster.png";
inline constexpr const char* kInstalledIcon = "hicolor/64x64/apps/hatakebuster.png";

}  // namespace hb
