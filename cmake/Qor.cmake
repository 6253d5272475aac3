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

# qor_add_gtest(<target> [SHARDS <n>] [ISOLATE <suite>...])
# Registers a GoogleTest executable with CTest as whole runs, not one process
# per test case: starting a sanitized process (and often a GL context) costs
# far more than the cases themselves. SHARDS splits the run into n processes
# that CTest can run side by side. Suites that start process-wide state of
# their own (the whole runtime) run in a process of their own.
function(qor_add_gtest target)
  cmake_parse_arguments(Q "" "SHARDS" "ISOLATE" ${ARGN})
  if(NOT Q_SHARDS)
    set(Q_SHARDS 1)
  endif()
  set(others "")
  foreach(suite IN LISTS Q_ISOLATE)
    add_test(NAME ${target}.${suite} COMMAND ${target} --gtest_filter=${suite}.*)
    set_tests_properties(${target}.${suite} PROPERTIES TIMEOUT 300)
    list(APPEND others "${suite}.*")
  endforeach()
  set(filter "")
  if(others)
    list(JOIN others ":" joined)
    set(filter "--gtest_filter=-${joined}")
  endif()
  math(EXPR last "${Q_SHARDS} - 1")
  foreach(i RANGE ${last})
    set(name ${target})
    if(Q_SHARDS GREATER 1)
      set(name ${target}.${i})
    endif()
    add_test(NAME ${name} COMMAND ${target} ${filter})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${Q_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# qor_gtest_program(<target>)
# What every GoogleTest program shares, chosen for a fast cold build of the
# sanitized test tree, where test files cost far more than engine files:
# - GoogleTest without its mock library (no test uses it);
# - GoogleTest's header parsed once into a precompiled header that every
#   test program reuses (one donor target, so every program must keep the
#   same compile flags: they all come from here and the top directory);
# - test bodies built without optimisation in Debug: the code under test
#   keeps the configured level, and a test body gains nothing from -O1 but
#   costs several times its compile time;
# - no coverage instrumentation of test bodies (QOR_TEST_PROGRAM, read by
#   the top CMakeLists): only the fuzz targets use it.
function(qor_gtest_program target)
  if(NOT TARGET qor_gtest_pch)
    set(src "${PROJECT_BINARY_DIR}/qor_gtest_pch.cpp")
    if(NOT EXISTS "${src}")
      file(WRITE "${src}" "// the donor of the test programs' precompiled GoogleTest header\n")
    endif()
    add_library(qor_gtest_pch OBJECT "${src}")
    set_target_properties(qor_gtest_pch PROPERTIES QOR_TEST_PROGRAM ON)
    target_compile_options(qor_gtest_pch PRIVATE $<$<CONFIG:Debug>:-O0>)
    target_link_libraries(qor_gtest_pch PRIVATE GTest::gtest)
    target_precompile_headers(qor_gtest_pch PRIVATE <gtest/gtest.h>)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # Without the timestamp the compiler cache can reuse the consumers.
      target_compile_options(qor_gtest_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES QOR_TEST_PROGRAM ON)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  target_precompile_headers(${target} REUSE_FROM qor_gtest_pch)
endfunction()

# qor_test_dir(<name> DIR <dir> DEPS <target>... [SHARDS <n>] [ISOLATE <suite>...])
# One GoogleTest executable per tested module, from every .cpp in DIR.
function(qor_test_dir name)
  cmake_parse_arguments(Q "" "DIR;SHARDS" "DEPS;ISOLATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${Q_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE
    "${PROJECT_SOURCE_DIR}/engine/src" "${Q_DIR}" "${PROJECT_SOURCE_DIR}/engine/tests/support")
  target_link_libraries(test_${name} PRIVATE ${Q_DEPS})
  qor_gtest_program(test_${name})
  set(opts)
  if(Q_SHARDS)
    list(APPEND opts SHARDS ${Q_SHARDS})
  endif()
  if(Q_ISOLATE)
    list(APPEND opts ISOLATE ${Q_ISOLATE})
  endif()
  qor_add_gtest(test_${name} ${opts})
endfunction()
