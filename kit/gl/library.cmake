# OpenGL ES 2.0 through EGL: the process's context and views that render into a framebuffer of
# their own, composited into the view tree through Cairo.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
kit_library(kit_gl gl)
target_link_libraries(kit_gl PUBLIC kit_ui kit_render kit_core PkgConfig::GLESV2 PRIVATE PkgConfig::EGL PkgConfig::CAIRO PkgConfig::PANGO)
