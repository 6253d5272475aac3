# Helpers shared by every CMakeLists of the tree.
#
# Sources are gathered per module directory so that a new file in a module
# joins its library without touching a list that other work also edits.

# qor_library(<target> DIRS <dir>... [DEPS <target>...] [PUBLIC_DEPS <lib>...])
# Builds a static library from every .cpp directly inside each DIR (not recursive:
# a sub-directory is its own module and is named explicitly).
function(qor_library target)
  cmake_parse_arguments(Q "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS Q_DIRS)
    file(GLOB s CONFIGURE_DEPENDS "${d}/*.cpp" "${d}/*.c")
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # A library whose modules are still empty stays a valid target.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    if(NOT EXISTS "${stub}")
      file(WRITE "${stub}" "// no sources yet\n")
    endif()
    set(srcs "${stub}")
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC
    "${PROJECT_SOURCE_DIR}/engine/inc"
    PRIVATE "${PROJECT_SOURCE_DIR}/engine/src")
  if(Q_DEPS)
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  endif()
endfunction()

# qor_test_dir(<name> DIR <dir> DEPS <target>...)
# One GoogleTest executable per tested module, from every .cpp in DIR.
function(qor_test_dir name)
  cmake_parse_arguments(Q "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${Q_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE
    "${PROJECT_SOURCE_DIR}/engine/src" "${Q_DIR}" "${PROJECT_SOURCE_DIR}/engine/tests/support")
  target_link_libraries(test_${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
