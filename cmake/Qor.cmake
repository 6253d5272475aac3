# Helpers shared by every CMakeLists of the tree.
#
# Sources are gathered per module directory so that a new file in a module
# joins its library without touching a list that other work also edits.

# qor_library(<target> DIRS <dir>... [DEPS <target>...] [ORDERED] [PENDING "<dir> -> <dir>"...])
# Builds a static library from every .cpp directly inside each DIR (not recursive:
# a sub-directory is its own module and is named explicitly).
#
# ORDERED: the DIRS are the library's folders bottom first, and a folder
# includes headers only of itself and of folders named before it, so the
# folders inside the library form no circle. PENDING names folder edges
# ("gfx/api -> gfx/gui") that still run upwards and are being taken apart:
# the "layers" test lists them instead of failing on them.
#
# The engine's layering is checked here: each DIR (an engine/src folder, and
# with it the engine/inc folder of the same name) belongs to one library
# only, and DEPS name engine libraries made before this one, so a library
# can never link one above it. qor_check_layers (after the last library) and
# the "layers" test check the rest.
function(qor_library target)
  cmake_parse_arguments(Q "ORDERED" "" "DIRS;DEPS;PENDING" ${ARGN})
  get_property(known GLOBAL PROPERTY QOR_LIBRARIES)
  set(uses ${target})
  foreach(dep IN LISTS Q_DEPS)
    if(NOT dep IN_LIST known)
      message(FATAL_ERROR "${target} links ${dep}, which is not an engine library made before it: "
                          "a library uses only the libraries below it")
    endif()
    get_property(below GLOBAL PROPERTY QOR_USES_${dep})
    list(APPEND uses ${below})
  endforeach()
  list(REMOVE_DUPLICATES uses)
  set_property(GLOBAL PROPERTY QOR_USES_${target} ${uses})
  set_property(GLOBAL APPEND PROPERTY QOR_LIBRARIES ${target})

  if(Q_PENDING AND NOT Q_ORDERED)
    message(FATAL_ERROR "${target}: PENDING folder edges need ORDERED folders")
  endif()
  set_property(GLOBAL PROPERTY QOR_PENDING_${target} "${Q_PENDING}")

  set(srcs)
  set(rank 0)
  foreach(d IN LISTS Q_DIRS)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/engine/src" "${d}")
    string(MAKE_C_IDENTIFIER "${rel}" id)
    get_property(owner GLOBAL PROPERTY QOR_FOLDER_${id})
    if(owner)
      message(FATAL_ERROR "engine/src/${rel} is in ${owner} and in ${target}: a folder belongs to one library")
    endif()
    set_property(GLOBAL PROPERTY QOR_FOLDER_${id} ${target})
    set_property(GLOBAL APPEND PROPERTY QOR_FOLDERS "${rel}")
    if(Q_ORDERED)
      set_property(GLOBAL PROPERTY QOR_RANK_${id} ${rank})
      math(EXPR rank "${rank} + 1")
    endif()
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
  qor_std_pch(${target})
  if(Q_DEPS)
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  endif()
endfunction()

# qor_std_pch(<target>)
# The standard headers that the engine's headers bring into most files
# (<memory> and <cmath> through a few widely included ones) parsed once per
# library into a precompiled header instead of once per file: they were
# about a third of an engine file's front-end time. Only standard headers go
# in, so no file sees an engine name it did not include, and no library
# shares another's header, so each keeps its own compile flags.
function(qor_std_pch target)
  set(headers algorithm cmath cstdint cstring limits memory new type_traits utility vector)
  set(pch)
  foreach(h IN LISTS headers)
    list(APPEND pch "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${pch})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without the timestamp the compiler cache can reuse the library's files.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# qor_check_layers()
# Called after the last engine library. Fails the configuration when a
# library links an engine library that is not below it (a link added by hand
# after qor_library), or when an engine/src folder with sources belongs to no
# library. Writes the folder-to-library map that the "layers" test reads to
# check that every engine file includes only headers of its own library and
# of those it links, only folders below its own in an ORDERED library, and
# that the README's module map names each library's folders.
function(qor_check_layers)
  get_property(libs GLOBAL PROPERTY QOR_LIBRARIES)
  set(map "# Written by qor_check_layers: engine folders and the libraries each library uses.\n")
  foreach(lib IN LISTS libs)
    get_property(uses GLOBAL PROPERTY QOR_USES_${lib})
    get_target_property(links ${lib} LINK_LIBRARIES)
    foreach(l IN LISTS links)
      if(l IN_LIST libs AND NOT l IN_LIST uses)
        message(FATAL_ERROR "${lib} links ${l}, which is not below it")
      endif()
    endforeach()
    string(APPEND map "set(QOR_USES_${lib} \"${uses}\")\n")
    get_property(pending GLOBAL PROPERTY QOR_PENDING_${lib})
    string(APPEND map "set(QOR_PENDING_${lib} \"${pending}\")\n")
  endforeach()
  string(APPEND map "set(QOR_LIBRARIES \"${libs}\")\n")

  set(root "${PROJECT_SOURCE_DIR}/engine/src")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  foreach(f IN LISTS files)
    get_filename_component(dir "${f}" DIRECTORY)
    file(RELATIVE_PATH rel "${root}" "${dir}")
    string(MAKE_C_IDENTIFIER "${rel}" id)
    get_property(owner GLOBAL PROPERTY QOR_FOLDER_${id})
    if(NOT owner)
      message(FATAL_ERROR "engine/src/${rel} has sources but belongs to no library (engine/CMakeLists.txt)")
    endif()
  endforeach()
  get_property(folders GLOBAL PROPERTY QOR_FOLDERS)
  foreach(rel IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${rel}" id)
    get_property(owner GLOBAL PROPERTY QOR_FOLDER_${id})
    string(APPEND map "set(QOR_FOLDER_${id} ${owner})\n")
    get_property(rank GLOBAL PROPERTY QOR_RANK_${id})
    if(NOT rank STREQUAL "")
      string(APPEND map "set(QOR_RANK_${id} ${rank})\n")
    endif()
  endforeach()
  string(APPEND map "set(QOR_FOLDERS \"${folders}\")\n")
  file(WRITE "${PROJECT_BINARY_DIR}/qor_layers.cmake" "${map}")
endfunction()

# qor_add_gtest(<target> [SHARDS <n>] [ISOLATE <suite>...] [COST <c>])
# Registers a GoogleTest executable with CTest as whole runs, not one process
# per test case: starting a sanitized process (and often a GL context) costs
# far more than the cases themselves. SHARDS splits the run into n processes
# that CTest can run side by side. Suites that start process-wide state of
# their own (the whole runtime), or that take long enough to be worth a
# process of their own, run in one. COST goes to every entry: CTest starts
# the costliest first (a fresh tree has no record of past times), so that
# none of the long ones is left running alone at the end.
function(qor_add_gtest target)
  cmake_parse_arguments(Q "" "SHARDS;COST" "ISOLATE" ${ARGN})
  if(NOT Q_SHARDS)
    set(Q_SHARDS 1)
  endif()
  set(others "")
  foreach(suite IN LISTS Q_ISOLATE)
    add_test(NAME ${target}.${suite} COMMAND ${target} --gtest_filter=${suite}.*)
    set_tests_properties(${target}.${suite} PROPERTIES TIMEOUT 900)
    if(Q_COST)
      set_tests_properties(${target}.${suite} PROPERTIES COST ${Q_COST})
    endif()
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
    if(Q_COST)
      set_tests_properties(${name} PROPERTIES COST ${Q_COST})
    endif()
  endforeach()
endfunction()

# qor_gtest_program(<target>)
# What every GoogleTest program shares, chosen for a fast cold build of the
# sanitized test tree, where test files cost far more than engine files:
# - GoogleTest without its mock library (no test uses it);
# - GoogleTest's header (and the standard headers most test files use)
#   parsed once into a precompiled header that every test program reuses (one donor target, so every program must keep the
#   same compile flags: they all come from here and the top directory, and
#   the flags that libraries pass on are given to all);
# - test bodies built without optimisation in Debug (in every build type
#   with QOR_PLAIN_TEST_BODIES): the code under test keeps the configured
#   level, and a test body gains nothing from -O1 but costs several times
#   its compile time;
# - no coverage instrumentation of test bodies (QOR_TEST_PROGRAM, read by
#   the top CMakeLists): only the fuzz targets use it;
# - with QOR_UNITY, batches of 32 files whatever QOR_UNITY_BATCH says: a
#   test file's own code is small beside the engine and GoogleTest headers
#   it parses and the templates they instantiate (most of a batch's time is
#   the code made for those, not the parsing), which a batch does once for
#   all its files; 16 files a batch cut the test programs' compile time by
#   about a seventh against 8, and 32 by a fifth more against 16, in the
#   programs large enough to have more than one batch.
function(qor_gtest_program target)
  set(plain "$<OR:$<CONFIG:Debug>,$<BOOL:${QOR_PLAIN_TEST_BODIES}>>")
  if(NOT TARGET qor_gtest_pch)
    set(src "${PROJECT_BINARY_DIR}/qor_gtest_pch.cpp")
    if(NOT EXISTS "${src}")
      file(WRITE "${src}" "// the donor of the test programs' precompiled GoogleTest header\n")
    endif()
    add_library(qor_gtest_pch OBJECT "${src}")
    set_target_properties(qor_gtest_pch PROPERTIES QOR_TEST_PROGRAM ON)
    target_compile_options(qor_gtest_pch PRIVATE $<${plain}:-O0>)
    target_link_libraries(qor_gtest_pch PRIVATE GTest::gtest)
    # With it the standard headers that test files use most and GoogleTest
    # does not bring: parsed (and their templates instantiated) once instead
    # of in every test file.
    target_precompile_headers(qor_gtest_pch PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstring> <fstream> <random>)
    # SDL2's compile flags (-D_REENTRANT, which the C library's headers
    # test) reach the programs that link the application or sound library.
    # The header and every program take them, so that the one header fits
    # every program: a compiler may refuse a header built with other macros.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QOR_GTEST_SDL2 REQUIRED sdl2)
    add_library(qor_gtest_flags INTERFACE)
    target_compile_options(qor_gtest_flags INTERFACE ${QOR_GTEST_SDL2_CFLAGS_OTHER})
    target_link_libraries(qor_gtest_pch PRIVATE qor_gtest_flags)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # Without the timestamp the compiler cache can reuse the consumers.
      target_compile_options(qor_gtest_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES QOR_TEST_PROGRAM ON UNITY_BUILD_BATCH_SIZE 32)
  target_compile_options(${target} PRIVATE $<${plain}:-O0>)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main qor_gtest_flags)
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
