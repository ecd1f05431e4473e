# Services with their own storage or outside clients: the secure store first.
find_package(SQLite3 REQUIRED)
kit_library(kit_services services)
target_link_libraries(kit_services PUBLIC kit_core PRIVATE nlohmann_json::nlohmann_json SQLite::SQLite3)
# The remote-image loader: downloads through kit/net, file names by MD5, decoding by kit/render,
# and its binding to kit/ui's image views.
target_link_libraries(kit_services PUBLIC kit_ui PRIVATE kit_net kit_crypto kit_render)
# Page text for sharing: libxml2's HTML parser (found in cmake/deps.cmake).
target_link_libraries(kit_services PRIVATE PkgConfig::LIBXML2)
