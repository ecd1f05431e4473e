# The web view on WPE WebKit (fdo backend, SHM buffers) and the GLib main context it needs.
pkg_check_modules(WPEWEBKIT REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wpe-1.0 wayland-server)
# The app opens the engine with its first web view (kit::loadLazyLibraries), not at start.
vrv_lazy_link(PkgConfig::WPEWEBKIT GROUP wpe WHAT "to show web pages")
kit_library(kit_web web)
target_link_libraries(kit_web PUBLIC kit_ui kit_render kit_core PRIVATE PkgConfig::WPEWEBKIT)
