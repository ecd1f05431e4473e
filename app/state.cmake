# app/state: the login state (the logged-in user, the registration record and their archives),
# read and written by the API facade above it, so it sits below api.
vrv_sources(app_state_sources ${CMAKE_CURRENT_LIST_DIR}/state)
add_library(app_state ${app_state_sources})
target_include_directories(app_state PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(app_state PUBLIC kit_core PRIVATE nlohmann_json::nlohmann_json)
