# Sources of this group: list(APPEND MODELDLG_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/...)
# and its test program (label modeldlg), linking kxmodel.
list(APPEND MODELDLG_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/sentence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vsconvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vsprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/viewdesc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sentedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pageiface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sentdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/structdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/resizedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vardlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/install.cpp)

corvala_add_gtest(modeldlg_symbols_tests LABEL modeldlg
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/sentence_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vsconvert_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vsprint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/viewdesc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sentedit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pageiface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sentdlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/structdlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vardlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_test.cpp
    ${CMAKE_SOURCE_DIR}/model/tests/wiring_test.cpp
  LIBS kxmodel win_ui win_ctl owl kxbuf kxdlg_ids ${CMAKE_DL_LIBS})
target_include_directories(modeldlg_symbols_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/modeldlg/include ${CMAKE_SOURCE_DIR}/model/tests
  ${CMAKE_CURRENT_LIST_DIR}/tests)
if(TARGET kxdlg)
  add_dependencies(modeldlg_symbols_tests kxdlg)
endif()
