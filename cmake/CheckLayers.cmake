# The "layers" test: every engine file (engine/src and engine/inc) includes
# only engine headers of its own library and of the libraries that library
# links, so no header reaches a layer above or beside its own.
#
#   cmake -DROOT=<source tree> -DMAP=<build>/qor_layers.cmake -P CheckLayers.cmake
#
# MAP (written by qor_check_layers) gives each folder's library
# (QOR_FOLDER_<folder as identifier>) and what each library may use
# (QOR_USES_<library>). A folder of engine/inc belongs to the library of the
# engine/src folder with the same name.
cmake_minimum_required(VERSION 3.22)
include("${MAP}")

# The library of the folder `rel` (relative to engine/src or engine/inc), in
# `out`; empty when the folder belongs to none.
function(owner_of rel out)
  string(MAKE_C_IDENTIFIER "${rel}" id)
  set(${out} "${QOR_FOLDER_${id}}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(base src inc)
  set(top "${ROOT}/engine/${base}")
  file(GLOB_RECURSE files "${top}/*.h" "${top}/*.cpp" "${top}/*.c" "${top}/*.inc")
  foreach(f IN LISTS files)
    get_filename_component(dir "${f}" DIRECTORY)
    file(RELATIVE_PATH rel "${top}" "${dir}")
    file(RELATIVE_PATH name "${ROOT}" "${f}")
    owner_of("${rel}" lib)
    if(NOT lib)
      string(APPEND problems "  ${name}: its folder belongs to no library\n")
      continue()
    endif()
    set(uses "${QOR_USES_${lib}}")
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      # Headers beside the file are of its own folder.
      if(EXISTS "${dir}/${header}")
        continue()
      endif()
      get_filename_component(hdir "${header}" DIRECTORY)
      if(EXISTS "${ROOT}/engine/inc/${header}" OR EXISTS "${ROOT}/engine/src/${header}")
        owner_of("${hdir}" target)
        if(NOT target)
          string(APPEND problems "  ${name}: includes ${header}, which belongs to no library\n")
        elseif(NOT target IN_LIST uses)
          string(APPEND problems "  ${name} (${lib}): includes ${header} (${target}), which ${lib} does not link\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Engine files reach past their layer:\n${problems}")
endif()
message(STATUS "every engine include stays within its library and those below it")
