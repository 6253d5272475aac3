# Runs at build time: cmake -DQPAK=... -DSTAGE=build/data/pak -DLIST=build/data/staged.list
#   -DSOUNDS=data/synth.list -DPACKAGE=build/data/game -P PackData.cmake
#
# Packs the staging folder that the per-file steps of CMakeLists.txt fill.
# A file there that no source makes any more (its source was removed or
# renamed) is deleted first, so the package holds what data/ holds: the
# names LIST gives and the sounds SOUNDS names.
foreach(var QPAK STAGE LIST SOUNDS PACKAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "PackData.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS "${LIST}" keep)
if(EXISTS "${SOUNDS}")
  file(STRINGS "${SOUNDS}" sounds)
  foreach(line IN LISTS sounds)
    string(STRIP "${line}" line)
    if(line)
      list(APPEND keep "${line}")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE present RELATIVE "${STAGE}" "${STAGE}/*")
foreach(rel IN LISTS present)
  list(FIND keep "${rel}" at)
  if(at EQUAL -1)
    file(REMOVE "${STAGE}/${rel}")
  endif()
endforeach()

execute_process(COMMAND "${QPAK}" create --force "${PACKAGE}" "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "data build step failed (${rc}): ${QPAK} create --force ${PACKAGE} ${STAGE}")
endif()
