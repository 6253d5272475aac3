# Runs at build time: cmake -DQIMG=... -DQTEX=... -DSOURCE=data/pak/<path>.qtex -DOUTPUT=build/data/pak/<path> -P TexData.cmake
#   or, for an atlas: ... -DQRES=... -DSOURCE=data/pak/<path>.qatlas -DATLAS=build/data/pak/<path>
#                     -DOUTPUT=<the atlas texture> -P TexData.cmake
#
# A texture source is a text image (see qimg --help): qimg makes a PNG file
# of it, and qtex a texture document of that, with the options of the
# source's "qtex" line (none: qtex's defaults). The build gives both file
# names, so the options name no path: letters, digits and ". , _ -" only.
# An atlas source is a list of text images (qimg --atlas): qimg packs them
# into one PNG file, made the texture OUTPUT as above, and writes the atlas
# document of their rectangles, which qres builds into ATLAS.
foreach(var QIMG QTEX SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "TexData.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS "${SOURCE}" lines REGEX "^[ \t]*qtex([ \t]|$)")
list(LENGTH lines count)
set(options)
if(count GREATER 1)
  message(FATAL_ERROR "${SOURCE}: more than one qtex line")
elseif(count EQUAL 1)
  string(STRIP "${lines}" line)
  string(REGEX REPLACE "^qtex[ \t]*" "" line "${line}")
  if(NOT line STREQUAL "")
    if(NOT line MATCHES "^[A-Za-z0-9_.,\t -]+$")
      message(FATAL_ERROR "${SOURCE}: qtex options may hold letters, digits and . , _ - only: ${line}")
    endif()
    separate_arguments(options UNIX_COMMAND "${line}")
  endif()
endif()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
set(png "${OUTPUT}.png.tmp")
if(DEFINED ATLAS)
  if(NOT DEFINED QRES)
    message(FATAL_ERROR "TexData.cmake needs -DQRES=... for an atlas")
  endif()
  set(doc "${ATLAS}.txt.tmp")
  execute_process(COMMAND "${QIMG}" --atlas "${SOURCE}" "${png}" "${doc}" RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND "${QRES}" build "${doc}" "${ATLAS}" RESULT_VARIABLE rc)
  endif()
  file(REMOVE "${doc}")
else()
  execute_process(COMMAND "${QIMG}" "${SOURCE}" "${png}" RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  file(REMOVE "${png}")
  message(FATAL_ERROR "data build step failed (${rc}): qimg ${SOURCE}")
endif()
execute_process(COMMAND "${QTEX}" ${options} "${png}" "${OUTPUT}" RESULT_VARIABLE rc)
file(REMOVE "${png}")
if(NOT rc EQUAL 0)
  list(JOIN options " " shown)
  message(FATAL_ERROR "data build step failed (${rc}): qtex ${shown} (from ${SOURCE})")
endif()
