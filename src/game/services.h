// What the game uses but does not simulate: the media layer, the trace, the
// loaded fonts, pictures and sounds, and the folder of the saved files. The
// rules reach the world only through these.
#pragma once

#include <string>

#include "game/asset_catalogue.h"
#include "game/trace.h"
#include "media/media.h"

namespace hb {

struct MusicPlaying {
  bool on = false;
  std::int32_t since = 0;
};

struct Services {
  explicit Services(Media& m) : media(m) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Media& media;
  Trace trace;
  Assets assets;
  std::string saveDir = ".";  // where "破壊録" and "system" live
  // false for a verification: the table starts empty and the settings at
  // their defaults, and saves are traced but kept nowhere, so that checking
  // a recording never touches the player's own files.
  bool dataFiles = true;
  // The music playing, 0 the title's and 1 the round's: whether a start of
  // it has had no stop since, and the loop frame of that start (-1 for
  // start-up). Like the sounds it is an effect, never state: a replay
  // watched at will uses it to play again the music a frame sought to is
  // heard with.
  MusicPlaying music[kBgmCount];
};

}  // namespace hb
