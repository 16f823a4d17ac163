# The web build's programs (included by CMakeLists.txt when EMSCRIPTEN):
#   hatakebuster       the page's game: hatakebuster.js, .wasm and .data (the
#                      pictures, sounds and fonts), run by web/index.html,
#                      written with the page's own files into page/, the
#                      folder that is served (nothing else of the build is);
#   hatakebuster-node  the same game for Node, on the real file system, to
#                      replay and verify recordings; the test programs are
#                      built the same way.

set(HB_HOST_ASSETS "" CACHE PATH "A native build folder holding the generated graph/ and sound/")
set(HB_WEB_FONTS "" CACHE PATH "A folder holding the fonts ipag.ttf and ipam.ttf for the page")
foreach(needed "${HB_HOST_ASSETS}/graph" "${HB_HOST_ASSETS}/sound" "${HB_HOST_ASSETS}/icons/64"
               "${HB_WEB_FONTS}/ipag.ttf"
               "${HB_WEB_FONTS}/ipam.ttf")
  if(NOT EXISTS "${needed}")
    message(FATAL_ERROR "${needed} is missing: scripts/web.sh builds the game natively "
                        "(HB_HOST_ASSETS) and prepares the fonts (HB_WEB_FONTS) first")
  endif()
endforeach()

# Every program made from here on (the page's game is made before): memory
# that grows, and a runtime that ends with main(), so that the exit status
# and the last output arrive.
add_link_options(-sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

# hb_web_node_program(TARGET): TARGET runs under Node on the real files.
function(hb_web_node_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1)
endfunction()

add_executable(hatakebuster-node src/main.cpp)
target_link_libraries(hatakebuster-node PRIVATE hb_app hb_media_sdl hb_system)
hb_web_node_program(hatakebuster-node)

# The page's game. The frame pacer waits for the browser's animation frames
# through Asyncify; the saves live in IndexedDB (web/pre.js mounts it).
# Library functions whose names start with "$" go through a response file:
# CMake and Ninja would take the "$" for one of theirs. SDL's audio needs
# autoResumeAudioContext, or the page stops at the loading picture.
set(HB_WEB_LINK_FILE "${CMAKE_BINARY_DIR}/web_link_flags.txt")
# (Written only when it changes: the game is linked again when it does.)
file(CONFIGURE OUTPUT "${HB_WEB_LINK_FILE}" @ONLY
     CONTENT "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n")
target_link_options(hatakebuster PRIVATE
  "@${HB_WEB_LINK_FILE}"
  -sENVIRONMENT=web
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sINITIAL_MEMORY=67108864 -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${HB_HOST_ASSETS}/graph@/graph"
  "SHELL:--preload-file ${HB_HOST_ASSETS}/sound@/sound"
  "SHELL:--preload-file ${HB_HOST_ASSETS}/icons/64@/icons/64"
  "SHELL:--preload-file ${HB_WEB_FONTS}/ipag.ttf@/fonts/ipag.ttf"
  "SHELL:--preload-file ${HB_WEB_FONTS}/ipam.ttf@/fonts/ipam.ttf")
set_property(TARGET hatakebuster APPEND PROPERTY LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/web/pre.js" "${HB_WEB_LINK_FILE}" "${HB_WEB_FONTS}/ipag.ttf"
  "${HB_WEB_FONTS}/ipam.ttf")

# The sounds the title's picture does not need, which the page fetches after
# the game has started, one after the other in this order (web/pre.js): the
# two pieces of music, 1.4 MB of the 2.2 MB of data. They are left out of
# the data and written beside the game; until one has arrived it plays
# silently (sdl_sound_web.cpp). The title's music is heard only after the
# player's first key or click anyway: the browser holds the sound till then.
set(HB_WEB_LATER_SOUNDS sound/tomato.ogg sound/tarakopasuta.ogg)
set(HB_WEB_LATER_FILE "${CMAKE_BINARY_DIR}/module/later_sounds.js")
list(JOIN HB_WEB_LATER_SOUNDS "\", \"" later)
file(CONFIGURE OUTPUT "${HB_WEB_LATER_FILE}" @ONLY
     CONTENT "var hbLaterSounds = [\"${later}\"];\n")
target_link_options(hatakebuster PRIVATE "SHELL:--pre-js ${HB_WEB_LATER_FILE}")
set_property(TARGET hatakebuster APPEND PROPERTY LINK_DEPENDS "${HB_WEB_LATER_FILE}")
foreach(sound ${HB_WEB_LATER_SOUNDS})
  target_link_options(hatakebuster PRIVATE "SHELL:--exclude-file ${HB_HOST_ASSETS}/${sound}")
  get_filename_component(folder "${sound}" DIRECTORY)
  add_custom_command(TARGET hatakebuster POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:hatakebuster>/${folder}"
    COMMAND ${CMAKE_COMMAND} -E copy "${HB_HOST_ASSETS}/${sound}" "$<TARGET_FILE_DIR:hatakebuster>/${sound}")
  set_property(TARGET hatakebuster APPEND PROPERTY LINK_DEPENDS "${HB_HOST_ASSETS}/${sound}")
endforeach()

# The page's folder: the page's game, and every file of web/ that the page
# serves (its HTML, scripts, styles, manifest and icons), found by name so that a new
# one is served without a list to keep. The scripts linked into the module
# (HB_WEB_MODULE_SCRIPTS, --pre-js) are not among them.
set(HB_WEB_PAGE "${CMAKE_BINARY_DIR}/page")
set_target_properties(hatakebuster PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${HB_WEB_PAGE}")
set(HB_WEB_MODULE_SCRIPTS pre.js online.js)
file(GLOB HB_WEB_PAGE_FILES CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/web"
     "${CMAKE_SOURCE_DIR}/web/*.html" "${CMAKE_SOURCE_DIR}/web/*.js" "${CMAKE_SOURCE_DIR}/web/*.css"
     "${CMAKE_SOURCE_DIR}/web/*.webmanifest" "${CMAKE_SOURCE_DIR}/web/icons/*")
list(REMOVE_ITEM HB_WEB_PAGE_FILES ${HB_WEB_MODULE_SCRIPTS})
set(HB_WEB_PAGE_COPIES "")
foreach(file ${HB_WEB_PAGE_FILES})
  add_custom_command(OUTPUT "${HB_WEB_PAGE}/${file}"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/web/${file}" "${HB_WEB_PAGE}/${file}"
    DEPENDS "${CMAKE_SOURCE_DIR}/web/${file}")
  list(APPEND HB_WEB_PAGE_COPIES "${HB_WEB_PAGE}/${file}")
endforeach()
add_custom_target(web_page ALL DEPENDS ${HB_WEB_PAGE_COPIES})
add_dependencies(hatakebuster web_page)

# Online play in the page.
include(cmake/web_online.cmake)
