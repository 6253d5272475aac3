# Runs at build time: cmake -DQBUNDLE=... -DSOURCE=data/pak/<path>/<name>.qbundle -DWORK=<scratch folder>
#                            -DOUTDIR=build/data/pak/<path> "-DFILES=<name>.bundle;<clip>.zna;..." -P BundleData.cmake
#
# A character description becomes its bundle and clips. FILES is what the
# configure step read from the source (the bundle after the source's name,
# each clip's .file); the tool builds into WORK, and the build fails unless
# it made exactly those files, which are then copied into OUTDIR.
foreach(var QBUNDLE SOURCE WORK OUTDIR FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BundleData.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${QBUNDLE}" "${SOURCE}" "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "data build step failed (${rc}): qbundle ${SOURCE}")
endif()
file(GLOB made RELATIVE "${WORK}" "${WORK}/*")
list(SORT made)
set(expected ${FILES})
list(SORT expected)
if(NOT made STREQUAL expected)
  message(FATAL_ERROR "${SOURCE}: qbundle made '${made}', the data build expects '${expected}': "
                      "the character's .name is the source's name and every clip names its .file")
endif()
file(MAKE_DIRECTORY "${OUTDIR}")
foreach(f IN LISTS FILES)
  file(COPY_FILE "${WORK}/${f}" "${OUTDIR}/${f}")
endforeach()
