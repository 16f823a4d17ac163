// The whole program: command line, start-up, the frame loop and shutdown.
#pragma once

#include <functional>
#include <memory>

#include "media/media.h"
#include "online/online.h"

namespace hb {

using MediaFactory = std::function<std::unique_ptr<Media>(bool headless)>;

// The process's exit status: 0 after a normal end, 2 for a bad command line or
// replay, 3 when a replay's run leaves its recorded checksums, 4 when an
// output (recording, trace, screenshot or stats) could not be written
// completely, 255 when the media layer cannot start.
// makeOnline is what --online plays through; without it --online is refused.
int RunProgram(int argc, const char* const* argv, const MediaFactory& makeMedia,
               const OnlineFactory& makeOnline = nullptr);

// Whether RunProgram would start the media layer or the online client for
// this command line: a run that shows a window, keeps a screenshot or plays
// online. Every other run (a refused command line, --help, --verify, a
// headless run that keeps no picture) goes the same way, byte for byte, on
// any media layer and without an online client.
bool RunNeedsMediaOrOnline(int argc, const char* const* argv);

}  // namespace hb
