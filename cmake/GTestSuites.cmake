# Registers a GoogleTest executable with CTest a few test suites at a time.
#
# A test process of ours costs seconds before its first test runs and again at its exit (a large
# sanitized binary: loading and relocating it, registering its globals with AddressSanitizer, and
# LeakSanitizer scanning them at exit), so one process per test case, or even per suite, spent
# much of the run starting and ending processes. Groups of suites keep failures attributed (the
# test's name lists its suites and the output names the failing case) and still let CTest run
# them in parallel.
#
# The suites are listed when CTest starts (the executable must exist by then, not at configure
# time), and the list is kept until the executable changes.
function(vrv_add_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "ENVIRONMENT")
  if(NOT arg_PREFIX)
    set(arg_PREFIX "${target}")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(vrv_exe [==[$<TARGET_FILE:${target}>]==])
set(vrv_list [==[${list_file}]==])
set(vrv_prefix [==[${arg_PREFIX}]==])
set(vrv_env [==[${arg_ENVIRONMENT}]==])
set(vrv_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(vrv_runner [==[${CMAKE_SOURCE_DIR}/scripts/run-test]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/GTestSuitesAdd.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
