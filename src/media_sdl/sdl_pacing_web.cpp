// Pacing in a page, which may not block: the frame waits (Asyncify hands
// control back to the browser) for the first animation frame within half a
// frame of its deadline, so that a frame runs at the display refresh nearest
// to it, one game frame per 1/60 s on 60, 120 or 144 Hz displays alike. It
// always waits for at least one animation frame, so that the page gets to
// show the picture and take the input. The monotonic clock is
// performance.now().
#include <emscripten.h>

#include "media_sdl/sdl_pacing.h"

namespace hb::sdl {

namespace {

// The page may watch the frames: Module.hbFrameEnd() when a frame's work is
// done, Module.hbFrameStart() when the next one begins.
EM_ASYNC_JS(void, WaitForAnimationFrameNear, (double deadlineMs, double slackMs), {
  if (Module.hbFrameEnd) Module.hbFrameEnd();
  await new Promise(function(resolve) {
    function Tick() {
      if (performance.now() >= deadlineMs - slackMs) {
        if (Module.hbFrameStart) Module.hbFrameStart();
        resolve();
      } else {
        requestAnimationFrame(Tick);
      }
    }
    requestAnimationFrame(Tick);
  });
});

}  // namespace

void PrepareThreadForPacing() {}

void FramePacer::Wait() {
  Advance(Now());
  WaitForAnimationFrameNear(static_cast<double>(deadline_) / 1e6, static_cast<double>(step_) / 2e6);
}

}  // namespace hb::sdl
