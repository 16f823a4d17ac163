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
  // False: "破壊録" and "system" are neither read nor written, so a run
  // starts from an empty table and the default settings (a server's
  // verification of a submitted run).
  bool dataFiles = true;
};

}  // namespace hb
