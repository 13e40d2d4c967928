# tavi_discover_suites(target [PROPERTIES name value...]): registers one ctest
# entry per GoogleTest suite of target, named after the suite. One process runs
# all of a suite's cases: a process per case cost more than the cases (under
# the sanitizers each start maps the shadow memory and each exit scans for
# leaks). The program's own output names every case and marks the failed ones.
#
# The suites are listed after each link (the program prints them); ctest reads
# the list through an include file written at configure time, which also holds
# the properties.
set(TAVI_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(tavi_discover_suites target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(list_file ${dir}/${target}_suites.cmake)
  set(props "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND props " [==[${item}]==]")
  endforeach()
  if(props STREQUAL "")
    set(set_props "")
  else()
    set(set_props "    set_tests_properties(\"\${suite}\" PROPERTIES${props})\n")
  endif()
  file(GENERATE OUTPUT ${dir}/${target}_include.cmake CONTENT
"if(EXISTS [==[${list_file}]==])
  include([==[${list_file}]==])
  foreach(suite IN LISTS tavi_suites)
    add_test(\"\${suite}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*\")
${set_props}  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D LIST_FILE=${list_file}
            -P ${TAVI_SUITES_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${dir}/${target}_include.cmake)
endfunction()

# Script mode: list the program's suites into LIST_FILE.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TEST_EXECUTABLE)
  execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${output}${errors}")
  endif()
  # Suite lines start in the first column and end with a dot (typed suites add
  # "  # TypeParam = ..."); case lines are indented.
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.( .*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(suites STREQUAL "")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests")
  endif()
  file(WRITE ${LIST_FILE} "set(tavi_suites [==[${suites}]==])\n")
endif()
