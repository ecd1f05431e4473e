# Run by CTest (see GTestSuites.cmake): lists the suites of ${vrv_exe} when the executable is newer
# than the cached list (or this file), writes one add_test per group of suites and includes the list. Each
# group runs through ${vrv_runner} (scripts/run-test).
if(NOT EXISTS "${vrv_exe}")
  add_test("${vrv_prefix}_NOT_BUILT" "${vrv_exe}")
  return()
endif()
if(NOT EXISTS "${vrv_list}" OR "${vrv_exe}" IS_NEWER_THAN "${vrv_list}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${vrv_list}")
  execute_process(COMMAND "${vrv_exe}" --gtest_list_tests
    WORKING_DIRECTORY "${vrv_dir}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${vrv_exe} failed (${rc}):\n${listing}")
  endif()
  # Suites run `per_test` to a process: a sanitized test program spends seconds loading,
  # registering its globals and scanning them for leaks at exit, which one process per suite paid
  # four hundred times. The test's name lists its suites, and a failure names its case.
  set(per_test 4)
  set(suites "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in column 0 and end with "." (typed suites add "  # TypeParam = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # A suite whose name ends in "AloneTest" runs in a process of its own (what it tests happens
  # once a process, such as the web engine's first start, which a suite before it would use up).
  set(groups "")
  set(group "")
  set(in_group 0)
  foreach(suite IN LISTS suites)
    if(suite MATCHES "AloneTest$")
      list(APPEND groups "${suite}")
      continue()
    endif()
    if(in_group EQUAL 0)
      set(group "${suite}")
    else()
      string(APPEND group ",${suite}")
    endif()
    math(EXPR in_group "${in_group} + 1")
    if(in_group EQUAL per_test)
      list(APPEND groups "${group}")
      set(in_group 0)
    endif()
  endforeach()
  if(in_group GREATER 0)
    list(APPEND groups "${group}")
  endif()
  set(script "")
  foreach(name IN LISTS groups)
    string(REPLACE "," ".*:" filter "${name}")
    string(APPEND filter ".*")
    string(APPEND script
      "add_test([==[${vrv_prefix}:${name}]==] [==[${vrv_runner}]==] [==[${vrv_exe}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${vrv_prefix}:${name}]==] PROPERTIES WORKING_DIRECTORY [==[${vrv_dir}]==]"
      " ENVIRONMENT [==[${vrv_env}]==])\n")
  endforeach()
  file(WRITE "${vrv_list}" "${script}")
endif()
include("${vrv_list}")
