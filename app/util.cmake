# app/util: device model, device classes and the small utilities every layer above uses.
vrv_sources(app_util_sources ${CMAKE_CURRENT_LIST_DIR}/util)
add_library(app_util ${app_util_sources})
target_include_directories(app_util PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(app_util PUBLIC kit_ui kit_core)
# Common's MD5 texts; the JSON guards and null-safe insertions.
target_link_libraries(app_util PRIVATE kit_crypto nlohmann_json::nlohmann_json)
