# Run by CTest (see GTestSuites.cmake): lists the suites of ${vrv_exe} when the executable is newer
# than the cached list (or this file), writes one add_test per suite and includes the list. Each
# suite runs through ${vrv_runner} (scripts/run-test).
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
  set(script "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in column 0 and end with "." (typed suites add "  # TypeParam = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${vrv_prefix}:${suite}]==] [==[${vrv_runner}]==] [==[${vrv_exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${vrv_prefix}:${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${vrv_dir}]==]"
        " ENVIRONMENT [==[${vrv_env}]==])\n")
    endif()
  endforeach()
  file(WRITE "${vrv_list}" "${script}")
endif()
include("${vrv_list}")
