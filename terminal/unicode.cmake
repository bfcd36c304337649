# Unicode building blocks of the terminal core: the text decoders, character widths and
# the grapheme cluster pool. Qt-free; ICU supplies the Unicode data (QtCore links it too).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
add_library(korvane_unicode STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Utf8Decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FloodUtf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Latin1Decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LegacyDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Encodings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CharWidth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GraphemePool.cpp)
target_include_directories(korvane_unicode PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvane_unicode PUBLIC PkgConfig::ICU)
set_target_properties(korvane_unicode PROPERTIES AUTOMOC OFF)
