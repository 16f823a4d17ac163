// Creates the SDL2 implementation of the media layer. This header is free of
// SDL so that the entry point and tools can include it without SDL's headers.
#pragma once

#include <memory>

#include "media/media.h"

namespace hb {

struct SdlMediaOptions {
  // No window, no sound device, no pacing: the picture is drawn by the
  // software renderer on an off-screen surface; frames run as fast as they can.
  bool headless = false;
};

std::unique_ptr<Media> CreateSdlMedia(const SdlMediaOptions& options);

}  // namespace hb
