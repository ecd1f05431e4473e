# libFuzzer targets. They need clang: VRV_FUZZ is on by default with clang and is turned off,
# with a warning, with any other compiler.
#
# vrv_add_fuzz_target(<target> TEST <test name> CORPUS <folder> SOURCES <file>...
#                     [INCLUDES <folder>...] [LIBRARIES <library>...])
#
# Builds <target> from SOURCES with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# whatever VRV_SANITIZE says. The code under test goes into SOURCES rather than LIBRARIES, so that
# it is instrumented for the fuzzer's coverage and checked by the sanitizers; LIBRARIES are for
# what it calls into (third-party libraries). The test <test name> fuzzes for 10 seconds from the
# corpus in CORPUS (kept as it is: new inputs go to <target>-corpus in the build folder, a
# crashing input to <target>-crash-* there). A longer session by hand:
#   <build folder>/<target> -max_total_time=600 <build folder>/<target>-corpus <CORPUS>
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(vrv_fuzz_default ON)
else()
  set(vrv_fuzz_default OFF)
endif()
option(VRV_FUZZ "Build the libFuzzer targets (clang only)" ${vrv_fuzz_default})
if(VRV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "VRV_FUZZ needs clang; the fuzz targets are not built")
  set(VRV_FUZZ OFF CACHE BOOL "Build the libFuzzer targets (clang only)" FORCE)
endif()
# The fuzz targets carry AddressSanitizer, which cannot share a process with ThreadSanitizer.
if(VRV_FUZZ AND VRV_TSAN)
  message(STATUS "VRV_TSAN: the fuzz targets are not built")
  set(VRV_FUZZ OFF CACHE BOOL "Build the libFuzzer targets (clang only)" FORCE)
endif()

set(VRV_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                   -fno-omit-frame-pointer)

function(vrv_add_fuzz_target target)
  if(NOT VRV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST;CORPUS" "SOURCES;INCLUDES;LIBRARIES")
  if(NOT arg_TEST OR NOT arg_CORPUS OR NOT arg_SOURCES)
    message(FATAL_ERROR "vrv_add_fuzz_target(${target}): TEST, CORPUS and SOURCES are needed")
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${arg_INCLUDES})
  target_compile_options(${target} PRIVATE ${VRV_FUZZ_FLAGS})
  target_link_options(${target} PRIVATE ${VRV_FUZZ_FLAGS})
  if(arg_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}-corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${arg_TEST}
    COMMAND ${target} -max_total_time=10 -timeout=5 -rss_limit_mb=4096
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${target}-crash-
            ${work} ${arg_CORPUS})
endfunction()
