# Parameter-structure forms, structure definitions and the variable picker.
list(APPEND MODELDLG_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/structdef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/paramform_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/varpick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/paramform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/keygrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/keymap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vcrform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/promptdlg.cpp)

corvala_add_gtest(modeldlg_params_tests LABEL modeldlg
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/structdef_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/paramform_data_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/varpick_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/paramform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/keymap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vcrform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/promptdlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/look_test.cpp
    ${CMAKE_SOURCE_DIR}/model/tests/wiring_test.cpp
  LIBS kxmodel win_ui win_ctl owl)
target_include_directories(modeldlg_params_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
if(TARGET kxdlg)
  add_dependencies(modeldlg_params_tests kxdlg)
endif()
