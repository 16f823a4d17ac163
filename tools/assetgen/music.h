// The two chiptune pieces: an opening followed by a section the game loops.
#pragma once

#include "synth.h"

namespace assetgen {

struct Music {
  Wave samples;            // opening + loop section, nothing after
  std::size_t loopStart;   // first sample of the loop section
  std::size_t loopLength;  // the track's end joins back to loopStart
};

Music TitleMusic();  // tomato.ogg: 120 BPM, 18 s opening, 32 s loop
Music RoundMusic();  // tarakopasuta.ogg: 150 BPM, 58 s opening, 25.6 s loop

}  // namespace assetgen
