# The web view on WPE WebKit (fdo backend, SHM buffers) and the GLib main context it needs.
pkg_check_modules(WPEWEBKIT REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wpe-1.0 wayland-server)
# GModule's flags ask every program to export all of its symbols (for g_module_open(NULL) lookups,
# which nothing here does). In the app that put some 17,000 symbols into the dynamic table: a
# larger file to map and a longer path for every symbol the loader looks up.
get_target_property(wpe_link_options PkgConfig::WPEWEBKIT INTERFACE_LINK_OPTIONS)
if(wpe_link_options)
  list(REMOVE_ITEM wpe_link_options "-Wl,--export-dynamic")
  set_target_properties(PkgConfig::WPEWEBKIT PROPERTIES INTERFACE_LINK_OPTIONS "${wpe_link_options}")
endif()
# The app opens the engine with its first web view (kit::loadLazyLibraries), not at start.
vrv_lazy_link(PkgConfig::WPEWEBKIT GROUP wpe WHAT "to show web pages")
kit_library(kit_web web)
target_link_libraries(kit_web PUBLIC kit_ui kit_render kit_core PRIVATE PkgConfig::WPEWEBKIT)
# The app's extension of the engine's web processes (web/process), a module they load from the
# folder the engine is pointed at. It runs inside the engine's own program, which is built
# without the sanitizers: so is it, and it links nothing, as the engine's libraries are loaded in
# that process already.
add_library(kit_web_process MODULE web/process/WebProcessExtension.c)
# Which addresses are the machine's own: kit_core's definition (core/LoopbackAddress.c), its
# object linked in alone.
target_link_libraries(kit_web_process PRIVATE kit_addresses)
set_target_properties(kit_web_process PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process)
target_compile_options(kit_web_process PRIVATE -fno-sanitize=all)
target_link_options(kit_web_process PRIVATE -fno-sanitize=all)
target_include_directories(kit_web_process PRIVATE ${CMAKE_SOURCE_DIR}
  $<TARGET_PROPERTY:PkgConfig::WPEWEBKIT,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(kit_web kit_web_process)
target_compile_definitions(kit_web PRIVATE VRV_WEB_PROCESS_EXTENSIONS="${CMAKE_BINARY_DIR}/web-process")
# The engine's SQLite stores are looked at before it opens them (WebDataLayout::lookAtStore).
find_package(SQLite3 REQUIRED)
target_link_libraries(kit_web PRIVATE SQLite::SQLite3)
