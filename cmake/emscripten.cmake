# Toolchain for the web build: Debian's Emscripten (emcc, clang and lld,
# binaryen), with Node to run test programs.
#
#   cmake --preset web -DHB_WEB_PREFIX="$(scripts/web.sh --libraries)"
#
# Debian's Node does not search Debian's module folder, where emcc's optimiser
# finds acorn; and Node's own fetch() breaks this Emscripten's loader of the
# .wasm, so programs run under Node with it turned off.
set(ENV{NODE_PATH} "/usr/share/nodejs")
set(EMSCRIPTEN_ROOT_PATH "/usr/share/emscripten" CACHE PATH "Emscripten's root")

find_program(HB_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${HB_NODE};--no-experimental-fetch"
    CACHE STRING "Runs a built program under Node")

# Libraries and CMake packages are looked for in our own prefix as well as
# in Emscripten's sysroot (whose SDL2 package only names the network ports).
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")
