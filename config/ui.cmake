# Qt dialogs of the config folder, and the prompt functions every dialog uses.
add_library(korvane_config_ui STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/Prompts.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ColorSwatch.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ColorSettingsDialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SettingsDialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/KeyDialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ConnectionProperties.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ConnectionManager.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LoginPrompt.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/KeyPasswordPrompt.cpp
)
target_include_directories(korvane_config_ui PUBLIC ${PROJECT_SOURCE_DIR})
# The key dialog works through the engine's key holder.
target_link_libraries(korvane_config_ui PUBLIC korvane_config korvane_engine Qt6::Widgets)
