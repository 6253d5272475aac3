# A ctest script: cmake -DQOR_TOOLS=<build>/tools -DDATA=<source>/data -DWORK=<scratch folder> -P DataIncremental.cmake
#
# Builds a copy of data/ with the incremental data build, then touches one
# source of each kind (a text document, a mesh, a texture, a language table,
# a character description)
# and builds again: each time exactly that document and the package are
# made, and a build with nothing touched makes nothing.
foreach(var QOR_TOOLS DATA WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DataIncremental.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${DATA}/" DESTINATION "${WORK}/src")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${DATA}/standalone" -B "${WORK}/build" -G Ninja
                        "-DQOR_TOOLS=${QOR_TOOLS}" "-DQOR_DATA_SOURCE=${WORK}/src"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${out}\n${err}")
endif()

# Builds; `made` gets the "Data: ..." steps that ran, in build order.
function(build made)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build failed:\n${out}\n${err}")
  endif()
  string(REGEX MATCHALL "Data: [^\n]*" steps "${out}")
  set(${made} "${steps}" PARENT_SCOPE)
endfunction()

build(first)
list(LENGTH first count)
if(count LESS 10)
  message(FATAL_ERROR "the clean build made only: ${first}")
endif()
foreach(name rink.grp rink/rink.geo rink/ice.tex version.res skater/skater.bundle skater/skate.zna skater/skater.geo)
  if(NOT EXISTS "${WORK}/build/data/pak/${name}")
    message(FATAL_ERROR "the clean build did not stage ${name}")
  endif()
endforeach()

build(again)
if(again)
  message(FATAL_ERROR "a build with nothing changed made: ${again}")
endif()

# The package step names the package's path; only its start is compared.
# A source may make more than one document ("a,b"): the skater's mesh and
# its lighter levels of detail read their rig from the character
# description.
foreach(source_made IN ITEMS "pak/rink/rink.vis.txt|rink/rink.vis" "pak/rink/goal.geo.qmesh|rink/goal.geo"
                             "pak/rink/ice.tex.qtex|rink/ice.tex" "pak/langfrench.lang.tab|langfrench.lang"
                             "pak/rink.grp.txt|rink.grp" "pak/skater/skater.geo.qmesh|skater/skater.geo"
                             "pak/skater/skater.qbundle|skater/skater.bundle,skater/skater.geo,skater/skater-lod1.geo,skater/skater-lod2.geo,skater/skater-lod3.geo")
  string(REPLACE "|" ";" pair "${source_made}")
  list(GET pair 0 source)
  list(GET pair 1 names)
  string(REPLACE "," ";" names "${names}")
  # Ninja compares nanosecond times: a touch now is later than every output.
  file(TOUCH "${WORK}/src/${source}")
  build(made)
  list(LENGTH made n)
  list(LENGTH names expected)
  math(EXPR expected "${expected} + 1")
  set(documents "${made}")
  if(n GREATER 0)
    list(REMOVE_AT documents -1)
  endif()
  set(wanted "")
  foreach(name IN LISTS names)
    list(APPEND wanted "Data: ${name}")
  endforeach()
  list(SORT documents)
  list(SORT wanted)
  if(NOT n EQUAL expected OR NOT documents STREQUAL wanted)
    message(FATAL_ERROR "touching ${source} made: ${made} (expected ${wanted} and the package)")
  endif()
  math(EXPR last "${n} - 1")
  list(GET made ${last} step)
  if(NOT step MATCHES "^Data: packing .*/game.pakh$")
    message(FATAL_ERROR "touching ${source} did not repack: ${made}")
  endif()
endforeach()
message(STATUS "each touched source rebuilt only its document and the package")
file(REMOVE_RECURSE "${WORK}")
