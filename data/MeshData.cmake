# Runs at build time: cmake -DQMESH=... -DSOURCE=data/pak/<path>.qmesh -DOUTPUT=build/data/pak/<path> -P MeshData.cmake
#
# A mesh source is one line of qmesh's arguments: the shape and its options
# ("rink", "box --size 1,2,1"); lines that are empty or start with '#' are
# comments. The build gives the output file, so a source names no path: an
# argument is made of letters, digits and ". , _ -" only, and a source with
# anything else, or with more than one line of arguments, fails the build.
# qmesh runs in the source's folder, so "skater --rig skater.qbundle" reads
# the character description beside the source.
foreach(var QMESH SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MeshData.cmake needs -D${var}=...")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/ToolLine.cmake")
qor_read_tool_line("${SOURCE}" "qmesh arguments" args)
list(JOIN args " " args_line)
list(GET args 0 shape)
if(shape MATCHES "^-")
  message(FATAL_ERROR "${SOURCE}: the first argument is the shape, not an option: ${shape}")
endif()

get_filename_component(output "${OUTPUT}" ABSOLUTE)
get_filename_component(dir "${output}" DIRECTORY)
get_filename_component(srcdir "${SOURCE}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${QMESH}" ${args} "${output}" WORKING_DIRECTORY "${srcdir}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "data build step failed (${rc}): qmesh ${args_line} (from ${SOURCE})")
endif()
