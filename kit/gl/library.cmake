# OpenGL ES 2.0 through EGL: the process's context and views that render into a framebuffer of
# their own, composited into the view tree through Cairo.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
# The app opens GL with its first context (kit::loadLazyLibraries: the player), not at start.
vrv_lazy_link(PkgConfig::EGL GROUP egl WHAT "to draw with OpenGL ES")
vrv_lazy_link(PkgConfig::GLESV2 GROUP gles WHAT "to draw with OpenGL ES")
kit_library(kit_gl gl)
target_link_libraries(kit_gl PUBLIC kit_ui kit_render kit_core PkgConfig::GLESV2 PRIVATE PkgConfig::EGL PkgConfig::CAIRO PkgConfig::PANGO)
