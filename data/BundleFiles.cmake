# qor_bundle_files(SOURCE OUT): the files a character description makes, read
# at configure time: <name>.bundle after the source's name, then each clip's
# .file "<clip>.zna" (data descriptions name them all).
function(qor_bundle_files source out)
  get_filename_component(name "${source}" NAME_WE)
  file(READ "${source}" text)
  # A description that names other clips changes the build's outputs.
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  endif()
  string(REGEX MATCHALL "\\.file[ \t]+\"[^\"]+\"" clips "${text}")
  set(files "${name}.bundle")
  foreach(c IN LISTS clips)
    string(REGEX REPLACE "^\\.file[ \t]+\"([^\"]+)\"$" "\\1" f "${c}")
    list(APPEND files "${f}")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
