# One options target that every Vellmark target links: language level, warnings,
# sanitizers. Third-party code never sees these flags.
add_library(vellmark_options INTERFACE)
target_compile_features(vellmark_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(vellmark_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELLMARK_WERROR)
  target_compile_options(vellmark_options INTERFACE -Werror)
endif()

if(VELLMARK_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(VELLMARK_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT VELLMARK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELLMARK_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(_san)
  target_compile_options(vellmark_options INTERFACE ${_san})
  target_link_options(vellmark_options INTERFACE ${_san})
endif()

# vellmark_add_gtest(NAME <target> SOURCES ... [LIBS ...] [LABELS ...])
# Builds a GoogleTest executable and registers each test case with CTest.
# Labels pick what each build runs: engine, store, threaded, netns, gui.
include(GoogleTest)
function(vellmark_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE vellmark_options GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # Discovery flattens a list given in PROPERTIES, so the labels are set by a
  # script of our own that runs after the discovery script (it reads the
  # <target>_TESTS list that discovery leaves). Namespace tests run one at a time.
  set(_serial "")
  if("netns" IN_LIST T_LABELS)
    set(_serial "RUN_SERIAL TRUE")
  endif()
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${_script} "if(${T_NAME}_TESTS)
  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\" ${_serial})
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
endfunction()

# vellmark_add_qtest(NAME <target> SOURCES ... [LIBS ...])
# A QtTest program for windows, run by CTest on the offscreen platform with the
# gui label. Message boxes in these tests go through the test hooks of
# app/gui/message_boxes.h, so none can block a run.
function(vellmark_add_qtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${T_NAME} PRIVATE vellmark_options Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
endfunction()
