/*
 * Strip cells take consecutive handles from the counter the other loads share; every key reads as
 * up.
 */
#include "media/null_media.h"

namespace hb {

int NullMedia::LoadImageStrip(const char*, int count, int, int, int, int, int* out) {
  for (int i = 0; i < count; ++i) out[i] = nextHandle_++;
  return 0;
}

void NullMedia::ReadKeyboard(std::uint8_t keys[256]) {
  for (int i = 0; i < 256; ++i) keys[i] = 0;
}

}  // namespace hb
