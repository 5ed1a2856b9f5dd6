# corvala_add_gtest(<target> LABEL <label> SOURCES <files...> [LIBS <targets...>]
#                   [ENV <VAR=value...>] [TIMEOUT <seconds>] [STANDALONE])
# One GoogleTest program a folder; every test in it carries the folder's label.
# Tests run headless, in shuffled order (the seed is printed), and with an
# empty per-test settings and data tree. Unless
# STANDALONE (a program that stands on nothing of the platform), a message box
# that no test scripted, or a scripted one that never came, fails the test.
function(corvala_add_gtest target)
  cmake_parse_arguments(T "STANDALONE" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "corvala_add_gtest(${target}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_STANDALONE AND TARGET win_testhook_gtest)
    target_link_libraries(${target} PRIVATE win_testhook_gtest)
  endif()
  set(work ${CMAKE_BINARY_DIR}/testhome/${target})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "XDG_CONFIG_HOME=${work}/config"
    "XDG_DATA_HOME=${work}/data"
    "HOME=${work}"
    "CORVALA_TEST_WORK=${work}"
    "CORVALA_SCRIPTED_ANSWERS=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    ${T_ENV})
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 --gtest_shuffle)
  set_tests_properties(${target} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${env}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  file(MAKE_DIRECTORY ${work})
endfunction()
