# Helpers shared by every folder.
include(${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)

# Engine code is written in UTF-8 but its literals are the CP932 bytes the
# error log, the scripts and the data use.
# clang knows no execution charset but UTF-8; only the fuzz build uses clang,
# and it checks no message text.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TAVI_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
else()
  set(TAVI_CHARSET_FLAGS)
endif()

set(TAVI_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "The shared test data folder")
if(NOT EXISTS "${TAVI_SHARED_DIR}/squirrel-tests")
  message(WARNING "No test data in ${TAVI_SHARED_DIR}: the conformance and real-file tests are left out. "
                  "Set -DTAVI_SHARED_DIR=<folder>.")
endif()

# Only the engine reads JPEG, so libjpeg's archive is linked in where it is
# installed: one shared object fewer for the loader to map at every start.
# (Plain variables, so that a cache from an earlier configure does not win.)
find_library(TAVI_JPEG_ARCHIVE NAMES libjpeg.a)
if(TAVI_JPEG_ARCHIVE)
  set(JPEG_LIBRARY ${TAVI_JPEG_ARCHIVE})
  set(JPEG_LIBRARY_RELEASE ${TAVI_JPEG_ARCHIVE})
endif()

# tavi_library(name SOURCES... [DEPS libs...])
function(tavi_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TAVI_CHARSET_FLAGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tavi_test(name SOURCES... [DEPS libs...]): one GoogleTest program, each test
# run in a fresh temporary working directory (see tests/support/test_main.cpp),
# one ctest entry per suite.
function(tavi_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TAVI_CHARSET_FLAGS})
  target_compile_definitions(${name} PRIVATE
    TAVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVI_SHARED_DIR="${TAVI_SHARED_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tavi_test_main)
  tavi_discover_suites(${name} PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
