# Runs at build time: cmake -DQFONT=... -DSOURCE=data/pak/<path>.qfont -DOUTPUT=build/data/pak/<path> -P FontData.cmake
#
# A rasterised font source is one line of "qfont ttf" options: the pixel
# size and the code ranges ("-s 40 -r 20-7E"); lines that are empty or start
# with '#' are comments. The face is qfont's own (DejaVu Sans) and the build
# gives the output file, so a source names no file: an argument is made of
# letters, digits and ". , _ -" only, every word is an option ("-s", "-r")
# followed by its value, and a source with anything else, or with more than
# one line of options, fails the build.
foreach(var QFONT SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FontData.cmake needs -D${var}=...")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/ToolLine.cmake")
qor_read_tool_line("${SOURCE}" "qfont ttf options" args)
list(JOIN args " " args_line)
list(LENGTH args count)
math(EXPR odd "${count} % 2")
if(odd)
  message(FATAL_ERROR "${SOURCE}: every qfont ttf option takes a value: ${args_line}")
endif()
set(expect_option TRUE)
foreach(a IN LISTS args)
  if(expect_option AND NOT a MATCHES "^-(s|r)$")
    message(FATAL_ERROR "${SOURCE}: '${a}' is not an option a font source may give (-s SIZE, -r RANGES)")
  endif()
  if(expect_option)
    set(expect_option FALSE)
  else()
    set(expect_option TRUE)
  endif()
endforeach()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${QFONT}" ttf ${args} "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "data build step failed (${rc}): qfont ttf ${args_line} (from ${SOURCE})")
endif()
