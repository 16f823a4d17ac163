// What the game uses but does not simulate: the media layer, the trace, the
// loaded fonts, pictures and sounds, and the folder of the saved files. The
// rules reach the world only through these.
#pragma once

#include <string>

#include "game/asset_catalogue.h"
#include "game/trace.h"
#include "media/media.h"

namespace hb {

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
};

}  // namespace hb
