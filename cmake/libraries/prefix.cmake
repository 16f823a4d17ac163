# Prints the prefix of the library set of a build, after building it into
# the cache if it is not there yet:
#
#   prefix=$(cmake -DHB_TARGET=windows -P cmake/libraries/prefix.cmake)
#   prefix=$(cmake -DHB_TARGET=web -P cmake/libraries/prefix.cmake)
#
# Only the prefix goes to stdout; the rest to stderr. The sets live in
#   ${HB_WINDOWS_CACHE or HB_WEB_CACHE, else $XDG_CACHE_HOME or ~/.cache
#     /hatakebuster-windows or -web}/<key>/prefix
# with the key of the recipe (CMakeLists.txt, which works it out), the
# manifest it hashed and the build's logs beside it. A prefix whose stamp
# (<key>/complete) is there is reused at once; anything else is built again
# from scratch, one build per key at a time (the one that waited finds it
# made). Debian's sources must be known to apt (scripts/deb-src.sh); the
# compilers installed (scripts/windows.sh and web.sh install them).
# HB_JOBS (default: the number of cores) bounds each library's build.
cmake_minimum_required(VERSION 3.25)

get_filename_component(recipe ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
if(HB_TARGET STREQUAL "windows")
  set(toolchain ${recipe}/../mingw-w64-x86_64.cmake)
elseif(HB_TARGET STREQUAL "web")
  set(toolchain ${recipe}/../emscripten.cmake)
else()
  message(FATAL_ERROR "usage: cmake -DHB_TARGET=windows|web -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
string(TOUPPER ${HB_TARGET} target)
if(DEFINED ENV{HB_${target}_CACHE} AND NOT "$ENV{HB_${target}_CACHE}" STREQUAL "")
  set(cache $ENV{HB_${target}_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache $ENV{XDG_CACHE_HOME}/hatakebuster-${HB_TARGET})
else()
  set(cache $ENV{HOME}/.cache/hatakebuster-${HB_TARGET})
endif()
get_filename_component(cache ${cache} ABSOLUTE)
file(MAKE_DIRECTORY ${cache})
if(NOT HB_JOBS)
  cmake_host_system_information(RESULT HB_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} ${HB_JOBS})
# emcc's optimiser needs acorn and friends from Debian's module folder.
set(ENV{NODE_PATH} /usr/share/nodejs)

# run(LOG COMMAND...): the command with its output in LOG; on failure the
# log's end, and the end of this script.
function(run log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(STRINGS ${log} lines)
    list(LENGTH lines count)
    math(EXPR from "${count} - 60")
    if(from GREATER 0)
      list(SUBLIST lines ${from} -1 lines)
    endif()
    list(JOIN lines "\n" lines)
    message(FATAL_ERROR "${lines}\n${HB_TARGET} libraries: ${ARGV1} failed (whole log: ${log})")
  endif()
endfunction()

# The recipe, configured in a scratch folder, works out the key.
string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 scratch)
set(work ${cache}/build-${scratch})
file(MAKE_DIRECTORY ${work})
run(${work}/configure.log ${CMAKE_COMMAND} -S ${recipe} -B ${work} -G Ninja
    --toolchain ${toolchain} -DHB_CACHE=${cache})
file(READ ${work}/key.txt key)
set(dir ${cache}/${key})
set(prefix ${dir}/prefix)

function(done how)
  file(REMOVE_RECURSE ${work})
  message("${HB_TARGET} libraries: ${how} ${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${prefix})
endfunction()

if(EXISTS ${dir}/complete AND IS_DIRECTORY ${prefix})
  done("reusing")
  return()
endif()
file(LOCK ${cache}/${key}.lock GUARD PROCESS TIMEOUT 7200)
if(EXISTS ${dir}/complete AND IS_DIRECTORY ${prefix})
  done("reusing (built meanwhile)")
  return()
endif()

file(READ ${work}/manifest.txt manifest)
message("${HB_TARGET} libraries: building into ${prefix} (${HB_JOBS} jobs each):\n${manifest}")
file(REMOVE_RECURSE ${prefix} ${dir}/logs)
file(MAKE_DIRECTORY ${prefix} ${dir}/logs)
string(TIMESTAMP start %s)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work} -j ${HB_JOBS}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
file(WRITE ${dir}/logs/build.log "${output}")
# Each step's log (ExternalProject's <name>-<step>-out.log and -err.log).
file(GLOB_RECURSE logs ${work}/*-out.log ${work}/*-err.log)
file(COPY ${logs} ${work}/configure.log DESTINATION ${dir}/logs)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${output}\n${HB_TARGET} libraries: the build failed "
                      "(logs in ${dir}/logs, build in ${work})")
endif()
string(TIMESTAMP end %s)
math(EXPR seconds "${end} - ${start}")
# What the checks said: the DLLs' imports, curl's features, the fades.
string(REGEX MATCHALL "[^\n]*imports:[^\n]*" said "${output}")
file(GLOB checks ${dir}/logs/*check-*.log)
foreach(log IN LISTS checks)
  file(STRINGS ${log} lines REGEX "curl: |pixels")
  list(APPEND said ${lines})
endforeach()
list(JOIN said "\n" said)
message("${said}")
file(WRITE ${dir}/manifest.txt "${manifest}")
string(TIMESTAMP now UTC)
file(WRITE ${dir}/complete.tmp "${manifest}built ${now} in ${seconds} s\n")
file(RENAME ${dir}/complete.tmp ${dir}/complete)
done("built in ${seconds} s:")
