# Qt dialogs of the config folder, and the prompt functions every dialog uses.
add_library(korvane_config_ui STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/Prompts.cpp
)
target_include_directories(korvane_config_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvane_config_ui PUBLIC korvane_config Qt6::Widgets)
