# The steps of the library recipe (CMakeLists.txt beside this file) that are
# more than one command, run as cmake -DSTEP=... -P steps.cmake.

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(STEP STREQUAL "source")
  # PACKAGE VERSION SOURCE: Debian's source package, with Debian's patches
  # applied, unpacked into SOURCE. apt downloads as the _apt user where it
  # can; the folder lets it in.
  set(download ${SOURCE}-debian)
  file(REMOVE_RECURSE ${download} ${SOURCE})
  file(MAKE_DIRECTORY ${download})
  file(CHMOD ${download} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  run(apt-get source --download-only ${PACKAGE}=${VERSION} WORKING_DIRECTORY ${download})
  run(dpkg-source -x ${download}/${PACKAGE}_${VERSION}.dsc ${SOURCE})

elseif(STEP STREQUAL "curl")
  # PREFIX BUILD: libcurl was built static and with Schannel.
  file(STRINGS ${PREFIX}/lib/pkgconfig/libcurl.pc features REGEX "^supported_")
  message("curl: ${features}")
  file(STRINGS ${BUILD}/lib/curl_config.h schannel REGEX "^#define USE_SCHANNEL 1")
  if(NOT schannel)
    message(FATAL_ERROR "libcurl was built without Schannel")
  endif()
  if(NOT EXISTS ${PREFIX}/lib/libcurl.a)
    message(FATAL_ERROR "no static libcurl.a in ${PREFIX}/lib")
  endif()

elseif(STEP STREQUAL "finish")
  # HB_TARGET PREFIX: the .pc files name the prefix relative to themselves, so
  # that the prefix can be moved (e.g. a CI cache restored to another home).
  file(GLOB pcs ${PREFIX}/lib/pkgconfig/*.pc)
  foreach(pc IN LISTS pcs)
    file(READ ${pc} text)
    string(REPLACE "${PREFIX}" "\${pcfiledir}/../.." text "${text}")
    file(WRITE ${pc} "${text}")
  endforeach()
  if(HB_TARGET STREQUAL "windows")
    # The posix thread model's runtime: the test programs and the game
    # (GCC's runtime linked statically, see the toolchain file) import it.
    file(INSTALL /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll DESTINATION ${PREFIX}/bin
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # Nothing may need GCC's runtime DLLs, which the zip does not ship.
    file(GLOB dlls ${PREFIX}/bin/*.dll)
    foreach(dll IN LISTS dlls)
      execute_process(COMMAND x86_64-w64-mingw32-objdump -p ${dll} OUTPUT_VARIABLE dump
                      COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
      list(TRANSFORM imports REPLACE "DLL Name: " "")
      list(REMOVE_DUPLICATES imports)
      list(SORT imports)
      get_filename_component(name ${dll} NAME)
      list(JOIN imports " " text)
      message("${name} imports: ${text}")
      if(imports MATCHES "(^|;)(libgcc_s_|libstdc\\+\\+-)")
        message(FATAL_ERROR "${name} needs GCC's runtime DLLs")
      endif()
    endforeach()
  endif()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
