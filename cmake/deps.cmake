# Third-party libraries, each behind one imported target.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pango fontconfig)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(JPEG REQUIRED)
# The app opens these when it first draws, lays out text, reads a property list... (see
# cmake/LazyLink.cmake): `vrvideo --help` opens none of them. ICU stays linked (its C++ classes'
# vtables are data, which a stub cannot stand for), and so do libjpeg and SQLite (plain imported
# libraries, small).
vrv_lazy_link(PkgConfig::CAIRO GROUP cairo WHAT "to draw the screen")
vrv_lazy_link(PkgConfig::PANGO GROUP pango WHAT "to lay out text")
vrv_lazy_link(PkgConfig::RSVG GROUP rsvg WHAT "to draw SVG images")
vrv_lazy_link(PkgConfig::PNG GROUP png WHAT "to read and write PNG images")
vrv_lazy_link(PkgConfig::SDL2 GROUP sdl WHAT "to open the window and play sound")
vrv_lazy_link(PkgConfig::PLIST GROUP plist WHAT "to read and write property lists")
# libxml2: the SVG documents' safe form before the SVG renderer reads them (kit/render), the
# text of web pages (kit/services).
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
vrv_lazy_link(PkgConfig::LIBXML2 GROUP xml WHAT "to read SVG images and the text of pages")
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
