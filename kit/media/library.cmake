# The media player layer over FFmpeg (demux, decode, NV12 conversion, resampling) with sound
# through SDL2.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
# The app opens FFmpeg with its first media item (kit::loadLazyLibraries), not at start.
vrv_lazy_link(PkgConfig::FFMPEG GROUP ffmpeg WHAT "to play media")
kit_library(kit_media media)
target_link_libraries(kit_media PUBLIC kit_core Threads::Threads PRIVATE PkgConfig::FFMPEG PkgConfig::SDL2)
