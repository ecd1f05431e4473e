# HTTP client (libcurl, one worker thread) and network reachability. libcurl's target is global:
# the network benchmark compares the client with a bare curl handle.
if(NOT TARGET PkgConfig::LIBCURL)
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
endif()
kit_library(kit_net net)
target_link_libraries(kit_net PUBLIC kit_core PRIVATE PkgConfig::LIBCURL Threads::Threads)
