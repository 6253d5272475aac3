# Included by the data scripts whose source is one line of a tool's
# arguments (MeshData.cmake, FontData.cmake).
#
# qor_read_tool_line(SOURCE WHAT OUT): the one line of SOURCE that is neither
# empty nor a '#' comment, split into the list OUT. The build names every
# output, so a source names no path: the line may hold letters, digits and
# ". , _ -" only. No such line, a second one or another character fails the
# build with a message naming SOURCE and WHAT (such as "qmesh arguments").
function(qor_read_tool_line source what out)
  file(STRINGS "${source}" lines)
  set(args_line "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT args_line STREQUAL "")
      message(FATAL_ERROR "${source}: one line of ${what} is expected, a second was found: ${line}")
    endif()
    set(args_line "${line}")
  endforeach()
  if(args_line STREQUAL "")
    message(FATAL_ERROR "${source}: no ${what}")
  endif()
  if(NOT args_line MATCHES "^[A-Za-z0-9_.,\t -]+$")
    message(FATAL_ERROR "${source}: ${what} may hold letters, digits and . , _ - only: ${args_line}")
  endif()
  separate_arguments(args UNIX_COMMAND "${args_line}")
  set(${out} "${args}" PARENT_SCOPE)
endfunction()
