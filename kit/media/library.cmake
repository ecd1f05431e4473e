# The media player layer over FFmpeg (demux, decode, NV12 conversion, resampling) with sound
# through SDL2.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
kit_library(kit_media media)
target_link_libraries(kit_media PUBLIC kit_core Threads::Threads PRIVATE PkgConfig::FFMPEG PkgConfig::SDL2)
