# HTTP client (libcurl, one worker thread), blocking file transfers (libcurl) and network
# reachability. libcurl is used by kit/net alone; its target is global: the network benchmarks
# compare the client and the download tasks with a bare curl handle.
if(NOT TARGET PkgConfig::LIBCURL)
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
  vrv_lazy_link(PkgConfig::LIBCURL GROUP curl WHAT "for HTTP")
endif()
kit_library(kit_net net)
target_link_libraries(kit_net PUBLIC kit_core PRIVATE PkgConfig::LIBCURL Threads::Threads)
# UDP and TCP sockets on asio (standalone, header-only, from libasio-dev).
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
target_include_directories(kit_net PRIVATE ${ASIO_INCLUDE_DIR})
target_compile_definitions(kit_net PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
