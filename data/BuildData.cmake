# Runs at build time: cmake -DQRES=... -DQPAK=... -DQSYNTH=... [-DQFONT=...] [-DQMESH=...] [-DQIMG=... -DQTEX=...] [-DQBUNDLE=...] -DSOURCE=data -DOUTPUT=build/data -P BuildData.cmake
#
#   SOURCE/*.cfg         checked with "qres check" and copied to OUTPUT as text
#   SOURCE/pak/**.txt    "qres build" into OUTPUT/pak/ without the ".txt"
#   SOURCE/pak/**.tab    "qres lang" (a language table) into OUTPUT/pak/ without the ".tab"
#   SOURCE/pak/**.glyphs "qfont glyphs" (a font) into OUTPUT/pak/ without the ".glyphs";
#                        needs -DQFONT=... only when such a source exists
#   SOURCE/pak/**.qfont  "qfont ttf" options (FontData.cmake: a rasterised font) into
#                        OUTPUT/pak/ without the ".qfont"; needs -DQFONT=... only then
#   SOURCE/pak/**.qmesh  qmesh's arguments (MeshData.cmake) into OUTPUT/pak/ without
#                        the ".qmesh"; QMESH is needed only when there is one
#   SOURCE/pak/**.qmask  a jersey mask (qimg --mask with pak/customizer.config.txt's
#                        keys) into OUTPUT/pak/ without the ".qmask"; QIMG needed only then
#   SOURCE/pak/**.qtex   a text image made a texture (TexData.cmake: qimg, then qtex)
#                        into OUTPUT/pak/ without the ".qtex"; QIMG and QTEX needed only then
#   SOURCE/pak/**.qatlas text images packed into one texture (TexData.cmake: qimg
#                        --atlas, qtex, qres) into OUTPUT/pak/ without the ".qatlas"
#                        (the atlas document) and its namesake ".tex"; QIMG and QTEX then
#   SOURCE/pak/**.qbundle a character description made its bundle and clips
#                        (BundleData.cmake) beside it in OUTPUT/pak/; QBUNDLE needed only then
#   SOURCE/pak/** other  copied into OUTPUT/pak/ as they are
#   SOURCE/synth.list       read by "qsynth", which writes every sound it
#                        names (synthesised WAVE files) into OUTPUT/pak/
#   SOURCE/gamesvc/seed.txt copied to OUTPUT/gamesvc/, and SOURCE/gamesvc/*.qimg made
#                        PNG files beside it by qimg (QIMG needed only then)
#   OUTPUT/pak/          packed with "qpak create" into OUTPUT/game.pakh (+ game.pakdNNN)
#
# The staging folder is made afresh on every run, so a source that was
# removed leaves nothing behind in the package.
foreach(var QRES QPAK QSYNTH SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildData.cmake needs -D${var}=...")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/BundleFiles.cmake")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "data build step failed (${rc}): ${shown}")
  endif()
endfunction()

# Authored data uses lower-case names: the engine asks for lower-cased names,
# and a name the package or a case-sensitive disk holds in capitals is only
# found by the fall-back lookups.
function(check_name rel)
  string(TOLOWER "${rel}" lower)
  if(NOT rel STREQUAL lower)
    message(FATAL_ERROR "data/${rel}: data file names are lower-case")
  endif()
endfunction()

set(stage "${OUTPUT}/pak")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")

file(GLOB_RECURSE sources RELATIVE "${SOURCE}/pak" "${SOURCE}/pak/*")
list(SORT sources)
foreach(rel IN LISTS sources)
  check_name("pak/${rel}")
  get_filename_component(dir "${stage}/${rel}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  if(rel MATCHES "^(.+)\\.txt$")
    run("${QRES}" build "${SOURCE}/pak/${rel}" "${stage}/${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^(.+)\\.tab$")
    run("${QRES}" lang "${SOURCE}/pak/${rel}" "${stage}/${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^(.+)\\.glyphs$")
    if(NOT DEFINED QFONT)
      message(FATAL_ERROR "BuildData.cmake needs -DQFONT=... for data/pak/${rel}")
    endif()
    run("${QFONT}" glyphs "${SOURCE}/pak/${rel}" "${stage}/${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^(.+)\\.qfont$")
    if(NOT DEFINED QFONT)
      message(FATAL_ERROR "BuildData.cmake needs -DQFONT=... for data/pak/${rel}")
    endif()
    run("${CMAKE_COMMAND}" "-DQFONT=${QFONT}" "-DSOURCE=${SOURCE}/pak/${rel}" "-DOUTPUT=${stage}/${CMAKE_MATCH_1}"
        -P "${CMAKE_CURRENT_LIST_DIR}/FontData.cmake")
  elseif(rel MATCHES "^(.+)\\.qmesh$")
    if(NOT DEFINED QMESH)
      message(FATAL_ERROR "BuildData.cmake needs -DQMESH=... for pak/${rel}")
    endif()
    run("${CMAKE_COMMAND}" "-DQMESH=${QMESH}" "-DSOURCE=${SOURCE}/pak/${rel}" "-DOUTPUT=${stage}/${CMAKE_MATCH_1}"
        -P "${CMAKE_CURRENT_LIST_DIR}/MeshData.cmake")
  elseif(rel MATCHES "\\.qbody$")
    # Read by the figure's .qmesh, not packed.
  elseif(rel MATCHES "\\.qbundle$")
    if(NOT DEFINED QBUNDLE)
      message(FATAL_ERROR "BuildData.cmake needs -DQBUNDLE=... for pak/${rel}")
    endif()
    get_filename_component(dir "${rel}" DIRECTORY)
    get_filename_component(base "${rel}" NAME_WE)
    qor_bundle_files("${SOURCE}/pak/${rel}" files)
    run("${CMAKE_COMMAND}" "-DQBUNDLE=${QBUNDLE}" "-DSOURCE=${SOURCE}/pak/${rel}" "-DWORK=${OUTPUT}/bundles/${base}"
        "-DOUTDIR=${stage}/${dir}" "-DFILES=${files}" -P "${CMAKE_CURRENT_LIST_DIR}/BundleData.cmake")
  elseif(rel MATCHES "^(.+)\\.qmask$")
    if(NOT DEFINED QIMG)
      message(FATAL_ERROR "BuildData.cmake needs -DQIMG=... for pak/${rel}")
    endif()
    get_filename_component(dir "${stage}/${CMAKE_MATCH_1}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    run("${QIMG}" --mask "${SOURCE}/pak/customizer.config.txt" "${SOURCE}/pak/${rel}" "${stage}/${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^(.+)\\.qatlas$")
    if(NOT DEFINED QIMG OR NOT DEFINED QTEX)
      message(FATAL_ERROR "BuildData.cmake needs -DQIMG=... and -DQTEX=... for pak/${rel}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\\.[^./]*$" "" texture "${name}")
    run("${CMAKE_COMMAND}" "-DQIMG=${QIMG}" "-DQTEX=${QTEX}" "-DQRES=${QRES}" "-DSOURCE=${SOURCE}/pak/${rel}"
        "-DATLAS=${stage}/${name}" "-DOUTPUT=${stage}/${texture}.tex" -P "${CMAKE_CURRENT_LIST_DIR}/TexData.cmake")
  elseif(rel MATCHES "^(.+)\\.qtex$")
    if(NOT DEFINED QIMG OR NOT DEFINED QTEX)
      message(FATAL_ERROR "BuildData.cmake needs -DQIMG=... and -DQTEX=... for pak/${rel}")
    endif()
    run("${CMAKE_COMMAND}" "-DQIMG=${QIMG}" "-DQTEX=${QTEX}" "-DSOURCE=${SOURCE}/pak/${rel}"
        "-DOUTPUT=${stage}/${CMAKE_MATCH_1}" -P "${CMAKE_CURRENT_LIST_DIR}/TexData.cmake")
  else()
    file(COPY_FILE "${SOURCE}/pak/${rel}" "${stage}/${rel}")
  endif()
endforeach()

# The sounds are generated, not committed: the list names them.
if(EXISTS "${SOURCE}/synth.list")
  run("${QSYNTH}" "${SOURCE}/synth.list" "${stage}")
endif()

file(GLOB loose RELATIVE "${SOURCE}" "${SOURCE}/*.cfg")
foreach(rel IN LISTS loose)
  check_name("${rel}")
  run("${QRES}" check "${SOURCE}/${rel}")
  file(COPY_FILE "${SOURCE}/${rel}" "${OUTPUT}/${rel}")
endforeach()

if(EXISTS "${SOURCE}/gamesvc/seed.txt")
  file(MAKE_DIRECTORY "${OUTPUT}/gamesvc")
  file(COPY_FILE "${SOURCE}/gamesvc/seed.txt" "${OUTPUT}/gamesvc/seed.txt")
  file(GLOB pictures RELATIVE "${SOURCE}/gamesvc" "${SOURCE}/gamesvc/*.qimg")
  foreach(rel IN LISTS pictures)
    check_name("gamesvc/${rel}")
    if(NOT DEFINED QIMG)
      message(FATAL_ERROR "BuildData.cmake needs -DQIMG=... for gamesvc/${rel}")
    endif()
    string(REGEX REPLACE "\\.qimg$" ".png" png "${rel}")
    run("${QIMG}" "${SOURCE}/gamesvc/${rel}" "${OUTPUT}/gamesvc/${png}")
  endforeach()
endif()

run("${QPAK}" create --force "${OUTPUT}/game" "${stage}")
