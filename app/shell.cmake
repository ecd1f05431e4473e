# The shell sits above the feature screens, so it is added after them.
vrv_sources(app_shell_sources ${CMAKE_CURRENT_LIST_DIR}/shell)
list(REMOVE_ITEM app_shell_sources ${CMAKE_CURRENT_LIST_DIR}/shell/main.cpp)
add_library(app_shell ${app_shell_sources})
target_include_directories(app_shell PUBLIC ${CMAKE_SOURCE_DIR})
# Every feature library (their registrations, the tab roots, the pages notifications open).
target_link_libraries(app_shell PUBLIC downloads community catalogue account topics
  app_ui kit_host kit_ui kit_services kit_net kit_web PRIVATE nlohmann_json::nlohmann_json)

add_executable(vrvideo ${CMAKE_CURRENT_LIST_DIR}/shell/main.cpp)
target_link_libraries(vrvideo PRIVATE app_shell)
# The web engine, the media stack and GL load when first used (cmake/LazyLink.cmake): neither
# --help nor the first screen waits for them.
set_target_properties(vrvideo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app VRV_LAZY_LINK ON)
# The SVG images it shows at launch, rasterised by the build (tools/raster-images).
add_dependencies(vrvideo raster_images)
