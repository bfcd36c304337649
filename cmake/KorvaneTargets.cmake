# Helpers shared by every folder: test registration and fuzz targets.

# A private runtime folder for Qt (offscreen) so tests never touch the user's.
set(KORVANE_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${KORVANE_TEST_RUNTIME_DIR})
file(CHMOD ${KORVANE_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(KORVANE_TEST_ENV
    QT_QPA_PLATFORM=offscreen
    XDG_RUNTIME_DIR=${KORVANE_TEST_RUNTIME_DIR}
    KORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    KORVANE_BINARY_DIR=${CMAKE_BINARY_DIR})

# GoogleTest programs set the same environment in their own main(): a list
# does not survive test discovery as one ENVIRONMENT property.
add_library(korvane_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
target_link_libraries(korvane_test_main PUBLIC GTest::gtest)
target_compile_definitions(korvane_test_main PRIVATE
    KORVANE_TEST_RUNTIME_DIR="${KORVANE_TEST_RUNTIME_DIR}"
    KORVANE_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KORVANE_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")

# korvane_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s])
# Builds a GoogleTest executable and registers each of its tests with CTest.
function(korvane_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} korvane_test_main GTest::gtest)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# korvane_add_qttest(NAME SOURCES a.cpp ... LIBS lib ... [TIMEOUT s])
# A Qt Test executable run offscreen as one CTest test.
function(korvane_add_qttest name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Qt6::Test Qt6::Widgets)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${KORVANE_TEST_ENV}" TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# korvane_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ... [RUNS n])
# A libFuzzer target; the test run executes it for a bounded number of inputs.
function(korvane_add_fuzzer name)
  cmake_parse_arguments(A "" "RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus-${name})
  file(MAKE_DIRECTORY ${work})
  if(EXISTS ${corpus})
    add_test(NAME ${name} COMMAND ${name} -runs=${A_RUNS} -seed=1 -max_len=8192 ${work} ${corpus})
  else()
    add_test(NAME ${name} COMMAND ${name} -runs=${A_RUNS} -seed=1 -max_len=8192 ${work})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()
