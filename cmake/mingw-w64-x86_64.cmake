# CMake toolchain for the Windows x86_64 build of the game, with Debian's
# MinGW-w64 (posix thread model) compilers. cmake/libraries builds SDL2,
# SDL2_image, SDL2_ttf, SDL2_mixer, FreeType, GoogleTest and libcurl with this
# same file; scripts/windows.sh --libraries prints the prefix they went to.
# Configure the game with (the preset "windows" names this file):
#
#   cmake --preset windows -DHB_WINDOWS_PREFIX="$(scripts/windows.sh --libraries)"
#
# (or the HB_WINDOWS_PREFIX environment variable, or the prefix in
# CMAKE_PREFIX_PATH). find_package() and pkg-config then look in that prefix
# and the MinGW sysroot only, never in the build machine's /usr.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HB_MINGW_TRIPLE x86_64-w64-mingw32)
set(HB_MINGW_SYSROOT /usr/${HB_MINGW_TRIPLE})

# The posix thread model gives std::thread, std::mutex and friends (the win32
# one has none of them in GCC 12).
set(CMAKE_C_COMPILER ${HB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HB_MINGW_TRIPLE}-windres)

# Link GCC's own runtime statically so that neither the game nor the
# libraries need libgcc_s_seh-1.dll or libstdc++-6.dll next to them. The only
# MinGW runtime DLL left is libwinpthread-1.dll (the posix thread model's
# threads), which cmake/libraries copies into the prefix's bin.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Where our Windows libraries are: HB_WINDOWS_PREFIX if given, else the first
# entry of CMAKE_PREFIX_PATH that holds SDL2's pkg-config file.
if(NOT HB_WINDOWS_PREFIX AND DEFINED ENV{HB_WINDOWS_PREFIX})
  set(HB_WINDOWS_PREFIX "$ENV{HB_WINDOWS_PREFIX}")
endif()
if(NOT HB_WINDOWS_PREFIX)
  foreach(hb_dir IN LISTS CMAKE_PREFIX_PATH)
    if(EXISTS "${hb_dir}/lib/pkgconfig/sdl2.pc")
      set(HB_WINDOWS_PREFIX "${hb_dir}")
      break()
    endif()
  endforeach()
endif()
if(HB_WINDOWS_PREFIX)
  get_filename_component(HB_WINDOWS_PREFIX "${HB_WINDOWS_PREFIX}" ABSOLUTE)
  set(HB_WINDOWS_PREFIX "${HB_WINDOWS_PREFIX}" CACHE PATH
    "Prefix of the Windows libraries (printed by scripts/windows.sh --libraries)")
  if(NOT HB_WINDOWS_PREFIX IN_LIST CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_PREFIX_PATH "${HB_WINDOWS_PREFIX}")
  endif()
endif()
# try_compile() projects read this file again; let them see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HB_WINDOWS_PREFIX)

# Search the MinGW sysroot and the prefixes given on the command line, never
# the build machine's own headers and libraries. A CMAKE_PREFIX_PATH entry is
# itself a root, so that find_package() and find_library() take it as it is
# instead of looking for it again below /usr/x86_64-w64-mingw32.
set(CMAKE_FIND_ROOT_PATH ${HB_MINGW_SYSROOT})
foreach(hb_dir IN LISTS CMAKE_PREFIX_PATH)
  get_filename_component(hb_dir "${hb_dir}" ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${hb_dir}")
endforeach()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (the build machine's) reads only the prefix's .pc files. Their
# paths are already absolute, so no sysroot is put in front of them.
if(HB_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${HB_WINDOWS_PREFIX}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "${HB_MINGW_SYSROOT}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs (ctest, gtest_discover_tests, try_run) run under Wine. WINEPATH
# lets them find the DLLs of the prefix without copying them next to each
# program; WINEDEBUG and WINEDLLOVERRIDES keep Wine quiet and stop it from
# offering to install Mono and Gecko.
find_program(HB_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
if(HB_WINE)
  find_program(HB_ENV env NO_CMAKE_FIND_ROOT_PATH)
  set(hb_wine_env WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
  if(HB_WINDOWS_PREFIX)
    # Wine takes the Unix path through its Z: drive.
    list(APPEND hb_wine_env "WINEPATH=Z:${HB_WINDOWS_PREFIX}/bin")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HB_ENV} ${hb_wine_env} ${HB_WINE})
endif()
