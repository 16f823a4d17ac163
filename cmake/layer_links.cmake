# The link graph of the game's layers, for tools/check_layers.sh (the
# source_layers test), which compares it with the include graph. Included at
# the end of CMakeLists.txt, when every target is known. Written to
# layer_links.txt in the build folder, one line each:
#
#   target <target> <part> <type>     every target made in a folder of src
#                                     (its part), and the programs of
#                                     src/main.cpp (part main.cpp)
#   link <target> <PUBLIC|PRIVATE> <library>
#                                     each library a target links directly
function(hb_write_layer_links file)
  set(lines "")
  set(targets "")
  get_property(folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    cmake_path(GET folder PARENT_PATH parent)
    if(NOT parent STREQUAL "${PROJECT_SOURCE_DIR}/src")
      continue()
    endif()
    cmake_path(GET folder FILENAME part)
    get_property(made DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${made})
      list(APPEND targets "${target}:${part}")
    endforeach()
  endforeach()
  get_property(made DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${made})
    get_target_property(sources ${target} SOURCES)
    if("src/main.cpp" IN_LIST sources)
      list(APPEND targets "${target}:main.cpp")
    endif()
  endforeach()

  foreach(entry ${targets})
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 part)
    get_target_property(type ${target} TYPE)
    string(APPEND lines "target ${target} ${part} ${type}\n")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(NOT direct)
      set(direct "")
    endif()
    # A static library's private links stand in its interface as
    # $<LINK_ONLY:...>; its public ones as themselves.
    set(public "")
    if(NOT type STREQUAL "EXECUTABLE")
      get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(library ${direct})
      if(library IN_LIST public)
        string(APPEND lines "link ${target} PUBLIC ${library}\n")
      else()
        string(APPEND lines "link ${target} PRIVATE ${library}\n")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${lines}" @ONLY)
endfunction()
