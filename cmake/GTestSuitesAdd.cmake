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
  set(script "")
  list(LENGTH suites count)
  set(first 0)
  while(first LESS count)
    math(EXPR last "${first} + ${per_test} - 1")
    if(last GREATER_EQUAL count)
      math(EXPR last "${count} - 1")
    endif()
    set(names "")
    set(filter "")
    foreach(i RANGE ${first} ${last})
      list(GET suites ${i} suite)
      list(APPEND names "${suite}")
      list(APPEND filter "${suite}.*")
    endforeach()
    list(JOIN names "," name)
    list(JOIN filter ":" filter)
    string(APPEND script
      "add_test([==[${vrv_prefix}:${name}]==] [==[${vrv_runner}]==] [==[${vrv_exe}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${vrv_prefix}:${name}]==] PROPERTIES WORKING_DIRECTORY [==[${vrv_dir}]==]"
      " ENVIRONMENT [==[${vrv_env}]==])\n")
    math(EXPR first "${last} + 1")
  endwhile()
  file(WRITE "${vrv_list}" "${script}")
endif()
include("${vrv_list}")
