# The Qt widget that draws a terminal, with selection, find, print and the capture log.
add_library(korvane_terminal_view STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalView.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalHost.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalPainter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalPainterTiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalTiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalFont.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalLineDraw.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalSelection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalSearch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TerminalPrinter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CaptureLog.cpp)
target_include_directories(korvane_terminal_view PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvane_terminal_view PUBLIC korvane_terminal Qt6::Widgets Qt6::PrintSupport)
