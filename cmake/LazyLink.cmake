# Lazy linking: shared libraries that a program opens on first use instead of at start.
#
# The dynamic loader maps and relocates every library a program links, and every library those
# link, before main() runs, whatever the program then does: the app linked over two hundred
# (the web engine, the media stack and GL among them) before it could even print its --help.
# A program with the target property VRV_LAZY_LINK set links each library declared here through
# a generated stub library instead (cmake/lazy-link.py): one small stub per exported function,
# which opens the group's libraries on the first call into any of them. Every other target (the
# kit libraries themselves, the tests, the tools, the benchmarks) links the libraries directly.
#
#   vrv_lazy_link(<imported target> GROUP <name> WHAT <text> [LIBRARIES <regex>])
#
# Declares the libraries of <imported target> (a pkg-config target; those whose file names match
# <regex>, all by default) as the lazily linked group <name>; the others stay linked directly.
# A library that an earlier group has already declared stays in that group. <text> says what the
# group is for in the message a failed load prints before the process ends. Call it where the
# imported target is visible, next to its pkg_check_modules.
#
# A group whose absence the app survives (the web engine, the media stack, GL) is asked for with
# kit::loadLazyLibraries (kit/core/LazyLibraries.h) before its first use, so that a missing
# library fails that use with a message instead of ending the process.
#
# The stubs are x86-64 assembly; elsewhere (or with -DVRV_LAZY_LINK=OFF) every program links the
# libraries directly.

option(VRV_LAZY_LINK "Open the app's shared libraries on first use instead of at start" ON)
if(VRV_LAZY_LINK AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  message(STATUS "lazy linking needs x86-64: the app links its libraries directly")
  set(VRV_LAZY_LINK OFF)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
define_property(TARGET PROPERTY VRV_LAZY_LINK
  BRIEF_DOCS "Link the lazily linked library groups through their stubs (cmake/LazyLink.cmake)")

function(vrv_lazy_link imported)
  cmake_parse_arguments(arg "" "GROUP;LIBRARIES;WHAT" "" ${ARGN})
  if(NOT VRV_LAZY_LINK)
    return()
  endif()
  if(NOT arg_LIBRARIES)
    set(arg_LIBRARIES ".")
  endif()
  get_target_property(libraries ${imported} INTERFACE_LINK_LIBRARIES)
  set(own)        # stubbed by this group
  set(earlier)    # stub libraries of earlier groups that hold some of ours
  set(theirs)     # our libraries that those groups hold
  set(direct)     # linked directly by every program
  foreach(library IN LISTS libraries)
    get_filename_component(name "${library}" NAME)
    get_property(claimed GLOBAL PROPERTY "VRV_LAZY_OF_${library}")
    if(claimed)
      list(APPEND earlier ${claimed})
      list(APPEND theirs ${library})
    elseif(IS_ABSOLUTE "${library}" AND name MATCHES "\\.so$" AND name MATCHES "${arg_LIBRARIES}"
           AND NOT name MATCHES "^lib(c|m|dl|rt|pthread|stdc\\+\\+|gcc_s)\\.so$")
      list(APPEND own ${library})
      set_property(GLOBAL PROPERTY "VRV_LAZY_OF_${library}" vrv_lazy_${arg_GROUP})
    else()
      list(APPEND direct ${library})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES earlier)

  set(stubs)
  if(own)
    set(stubs vrv_lazy_${arg_GROUP})
    set(source ${CMAKE_BINARY_DIR}/lazy/${arg_GROUP}.c)
    add_custom_command(OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lazy
      COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/lazy-link.py --group ${arg_GROUP}
              --what ${arg_WHAT} --out ${source} ${own}
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lazy-link.py ${own}
      COMMENT "Stubs of the lazily linked ${arg_GROUP} libraries"
      VERBATIM)
    add_library(${stubs} STATIC ${source})
    set_target_properties(${stubs} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${stubs} INTERFACE ${CMAKE_DL_LIBS} Threads::Threads)
  endif()

  # Programs with VRV_LAZY_LINK get the stubs, every other consumer the libraries themselves.
  set(lazy "$<BOOL:$<TARGET_PROPERTY:VRV_LAZY_LINK>>")
  set(interface)
  foreach(library IN LISTS own theirs)
    list(APPEND interface "$<$<NOT:${lazy}>:${library}>")
  endforeach()
  foreach(library IN LISTS stubs earlier)
    list(APPEND interface "$<${lazy}:${library}>")
  endforeach()
  list(APPEND interface ${direct})
  set_target_properties(${imported} PROPERTIES INTERFACE_LINK_LIBRARIES "${interface}")
endfunction()
