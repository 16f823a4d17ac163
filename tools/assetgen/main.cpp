// assetgen <build dir>: paints every picture and synthesises every sound of
// the game into <build dir>/graph, <build dir>/sound and <build dir>/icons.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen <build dir>\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  if (SDL_Init(0) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "assetgen: SDL start-up failed: %s\n", SDL_GetError());
    return 1;
  }
  bool ok = assetgen::WritePictures(out) && assetgen::WriteSounds(out);
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return ok ? 0 : 1;
}
