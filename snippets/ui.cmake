# Qt dialogs of the snippets folder: the fill-in dialog and the two editors.
add_library(korvane_snippets_ui STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/SnippetParseDialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SnippetGroupsDialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/EditSnippetsDialog.cpp
)
target_include_directories(korvane_snippets_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvane_snippets_ui PUBLIC korvane_snippets korvane_config_ui Qt6::Widgets)
