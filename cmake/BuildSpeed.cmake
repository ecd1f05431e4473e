# Build time. A fresh Debug build (sanitizers on, compiler cache empty) is mostly the standard
# library's and GoogleTest's headers parsed again in every source, the same inline templates
# compiled again in every object, and the linking of large sanitized executables. Three levers,
# each with an option to turn it off:
#
#   VRV_PCH    precompiled headers (cmake/pch): the standard library for libraries and tools,
#              the standard library and GoogleTest for test executables. One header is compiled
#              per kind and reused by every target whose flags match (vrv_speed_up_targets,
#              called once all targets exist).
#   VRV_UNITY  unity batches: the sources of a target compiled VRV_UNITY_BATCH at a time. Sources
#              of a batch share one translation unit, so two files of a target cannot both
#              define the same name in an anonymous namespace (or as a static function): give
#              the helpers distinct names, or take the file out of the batches with
#                set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#   lld        the linker, when installed (scripts/install-deps installs it).
#
# The compiler cache keeps working: sources compiled with a precompiled header are cached with
# the sloppiness ccache needs for them (set on the launcher below, so a plain `cmake --build`
# gets it too).

option(VRV_PCH "Precompiled headers for the standard library and GoogleTest" ON)
option(VRV_UNITY "Compile the sources of each target in unity batches" ON)
# 16 sources a batch: a clean build takes a fifth less CPU time than with 8 (the tests' sources
# share most of their headers and inline code). A smaller batch recompiles less after editing one
# file: -DVRV_UNITY_BATCH=8 for a working folder.
set(VRV_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

if(CCACHE_PROGRAM)
  set(vrv_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${vrv_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vrv_launcher})
endif()

# Sources that define a name in an anonymous namespace (or a static function, or a const at
# namespace scope) that another source of the same target defines too: each is compiled on its
# own. Drop a file from the list once its helpers have names of their own.
set(VRV_UNITY_SKIP
  api/facade/PXMDBToNetManagerCatalogue.cpp
  api/facade/PXMDBToNetManagerLibrary.cpp
  api/facade/PXMDBToNetManagerStartup.cpp
  api/facade/PXMDeviceDBModel.cpp
  api/transport/PXMNetworkTools.cpp
  app/base/PXMBaseTableViewController.cpp
  app/base/PXMBaseViewAndNavController.cpp
  app/base/PXMEmptyTableViewCell.cpp
  app/base/UINavigationBar+Extension.cpp
  app/base/UIViewController+PXMAnimation.cpp
  app/controls/BDWLandScapeViewCell.cpp
  app/controls/PXMHorCollectionViewCell.cpp
  shell/PXMLaunchManager.cpp
  session/PXMRegisterUserModel.cpp
  catalogue/PXMChoseDeviceCell.cpp
  community/PXMHotspotCell.cpp
  downloads/FlyScreenDataManager.cpp
  downloads/PXMCacheTableViewCell.cpp
  downloads/PXMCacheViewController.cpp
  downloads/PXMFlyScreenController.cpp
  downloads/VAZOdurovurez.cpp
  # Compiled again into the HLS playlist fuzzer: an object of its own in the library is never
  # pulled in beside the fuzzer's copy, where a batch's object would be.
  downloads/VAZOdurovurezM3u8Operation.cpp
  kit/core/Date.cpp
  kit/media/MediaAsset.cpp
  kit/net/CurlSupport.cpp
  kit/net/FileServer.cpp
  kit/net/FileTransfer.cpp
  kit/services/Analytics.cpp
  kit/services/PushService.cpp
  kit/services/SocialShare.cpp
  kit/testing/HttpLoad.cpp
  kit/ui/NavigationBar.cpp
  kit/ui/NavigationController.cpp
  kit/ui/ProgressView.cpp
  kit/ui/Slider.cpp
  kit/ui/TableViewCell.cpp
  player/PXMBrightnessView.cpp
  tests/app/PXMBaseNavigationControllerTest.cpp
  tests/app/base/PXMBaseTablesTest.cpp
  tests/app/base/PXMListPageControllerTest.cpp
  tests/app/controls/BDWLabelsTest.cpp
  tests/app/controls/BDWLandScapeViewTest.cpp
  tests/app/feedback/LoadingClassTest.cpp
  tests/app/util/CommonTest.cpp
  tests/records/PXMSlideShowListModelTest.cpp
  tests/downloads/BDWDownloadNomarlOperationTest.cpp
  tests/kit/core/ObjectTest.cpp
  tests/kit/core/OperationQueueTest.cpp
  tests/kit/host/HostTest.cpp
  tests/kit/net/SocketTest.cpp
  tests/kit/render/PathTest.cpp
  tests/kit/services/URLOpenerTest.cpp
  tests/kit/testing/UIDriverTest.cpp
  tests/kit/ui/ApplicationLifeCycleTest.cpp
  tests/kit/ui/KeyAndRemoteTest.cpp
  tests/kit/widgets/ProgressOverlayTest.cpp
  tests/kit/widgets/RefreshTest.cpp
  tests/kit/ui/TextFieldTest.cpp
  tests/kit/ui/ToolbarTest.cpp
  tests/player/PXMWaitingViewTest.cpp
  tests/vr/render/YuvProgramTest.cpp
  topics/PXMMyDeviceView.cpp
  vr/render/PlayerRender.cpp
)

if(VRV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VRV_UNITY_BATCH})
  # Inside a batch a source is no longer the main file, so GCC takes a class of the source that
  # holds a type of its anonymous namespace (a pimpl's helper) for one defined in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# lld links the sanitized test executables several times faster than the default linker.
option(VRV_LLD "Link with lld when it is installed" ON)
if(VRV_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VRV_HAVE_LLD)
  if(VRV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld was not found: linking with the default linker (scripts/install-deps installs lld)")
  endif()
endif()

if(VRV_PCH)
  # The targets that compile the two headers; everything else reuses their output.
  add_library(vrv_pch_std OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/pch.cpp)
  target_precompile_headers(vrv_pch_std PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/std.h)
  set_target_properties(vrv_pch_std PROPERTIES UNITY_BUILD OFF)
endif()

# Called at the end of the top-level CMakeLists.txt, once every target exists: the sources of
# VRV_UNITY_SKIP leave the unity batches, and every C++ library and executable of the project
# takes the precompiled header of its kind.
function(vrv_speed_up_targets)
  if(VRV_PCH AND TARGET GTest::gtest AND NOT TARGET vrv_pch_tests)
    add_library(vrv_pch_tests OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/pch.cpp)
    target_precompile_headers(vrv_pch_tests PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/tests.h)
    target_link_libraries(vrv_pch_tests PRIVATE GTest::gtest GTest::gmock)
    set_target_properties(vrv_pch_tests PROPERTIES UNITY_BUILD OFF)
  endif()
  set(targets)
  vrv_collect_targets(targets ${CMAKE_SOURCE_DIR})
  set(skipped)
  foreach(file IN LISTS VRV_UNITY_SKIP)
    # A moved or renamed file would silently go back into the batches, where its helpers clash
    # with another source's: the list must name files that exist.
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${file})
      message(FATAL_ERROR "VRV_UNITY_SKIP (cmake/BuildSpeed.cmake) names ${file}, which does not exist")
    endif()
    list(APPEND skipped ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(VRV_UNITY AND sources)
      set(own_skips)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        if(source IN_LIST skipped)
          list(APPEND own_skips ${source})
        endif()
      endforeach()
      if(own_skips)
        set_source_files_properties(${own_skips} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
  if(NOT VRV_PCH)
    return()
  endif()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^vrv_pch_")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(sources ${target} SOURCES)
    # The headers are C++: a target of C sources only (a bare C program, generated stubs) does
    # without them.
    if(imported OR options MATCHES "fsanitize=fuzzer" OR NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(libraries MATCHES "GTest::")
      set(kind tests)
    else()
      set(kind std)
    endif()
    vrv_changes_headers(own ${target})
    if(own)
      # Flags that change what the headers mean (SDL's and WebKit's -D_REENTRANT, -pthread):
      # the target compiles the header itself.
      target_precompile_headers(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/${kind}.h)
    else()
      target_precompile_headers(${target} REUSE_FROM vrv_pch_${kind})
    endif()
  endforeach()
endfunction()

function(vrv_collect_targets out dir)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vrv_collect_targets(more ${sub})
    list(APPEND here ${more})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

# True when a library that <target> links itself (not through another library) brings flags that
# change what the standard headers mean: -pthread and -D_REENTRANT (pango, librsvg, SDL2, WPE).
function(vrv_changes_headers out target)
  set(result OFF)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    # The pkg-config targets are not all visible from here; their flags are in the cache.
    if(library MATCHES "^PkgConfig::(.*)$")
      if("$CACHE{${CMAKE_MATCH_1}_CFLAGS_OTHER}" MATCHES "-pthread|_REENTRANT")
        set(result ON)
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
