# The form bases and the block property forms.
list(APPEND MODELDLG_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/basedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/genform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/forms_install.cpp)

corvala_add_gtest(modeldlg_forms_tests LABEL modeldlg
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/basedlg_test.cpp
  LIBS kxmodel win_ui win_ctl owl)
target_include_directories(modeldlg_forms_tests PRIVATE ${CMAKE_SOURCE_DIR}/modeldlg/include
                                                        ${CMAKE_SOURCE_DIR}/model/src)
if(TARGET kxdlg)
  add_dependencies(modeldlg_forms_tests kxdlg)
endif()

# The rows of every form, for the layout script of the form templates.
add_executable(modeldlg_form_rows ${CMAKE_CURRENT_LIST_DIR}/tools/form_rows.cpp)
target_link_libraries(modeldlg_form_rows PRIVATE kxmodelcore)
