# The form bases and the block property forms.
list(APPEND MODELDLG_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/basedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/genform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/forms_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vflist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pathdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/msgform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/assignform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/entryparm.cpp)

find_package(Qt6 REQUIRED COMPONENTS Widgets)
corvala_add_gtest(modeldlg_forms_tests LABEL modeldlg
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/basedlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/blockforms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/formshots_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/formrules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vflist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pathdlg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/msgform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/assignform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/entryparm_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/templates_test.cpp
    ${CMAKE_SOURCE_DIR}/model/tests/wiring_test.cpp
  LIBS kxmodel win_ui win_ctl owl Qt6::Widgets)
target_include_directories(modeldlg_forms_tests PRIVATE ${CMAKE_SOURCE_DIR}/modeldlg/include)
target_compile_definitions(modeldlg_forms_tests PRIVATE
  FORMS_TEMPLATES_RC="${CMAKE_SOURCE_DIR}/platform/resources/kxdlg/forms_templates.rc")
if(TARGET kxdlg)
  add_dependencies(modeldlg_forms_tests kxdlg)
endif()

# The rows of every form, for the layout script of the form templates.
add_executable(modeldlg_form_rows ${CMAKE_CURRENT_LIST_DIR}/tools/form_rows.cpp)
target_link_libraries(modeldlg_form_rows PRIVATE kxmodelcore)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Lays the form templates out again after a change of the rules or the rows:
# cmake --build <dir> --target modeldlg_form_layout
set(MODELDLG_FORMS_RC ${CMAKE_SOURCE_DIR}/platform/resources/kxdlg/forms_templates.rc)
add_custom_target(modeldlg_form_layout
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:modeldlg_form_rows>
          ${CMAKE_CURRENT_BINARY_DIR}/form_rows.tsv
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/tools/layout_forms.py
          ${CMAKE_CURRENT_BINARY_DIR}/form_rows.tsv ${CMAKE_CURRENT_LIST_DIR}/data/form_layout.json
          ${MODELDLG_FORMS_RC}
  DEPENDS modeldlg_form_rows
  COMMENT "Laying out the block form templates"
  VERBATIM)

# The committed templates are the ones the rules give for the current rows.
add_test(NAME modeldlg_form_layout_current
  COMMAND ${CMAKE_COMMAND}
          -DROWS_TOOL=$<TARGET_FILE:modeldlg_form_rows>
          -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/tools/layout_forms.py
          -DRULES=${CMAKE_CURRENT_LIST_DIR}/data/form_layout.json
          -DPYTHON=${Python3_EXECUTABLE}
          -DCOMMITTED=${MODELDLG_FORMS_RC}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layout_check
          -P ${CMAKE_CURRENT_LIST_DIR}/tools/check_layout.cmake)
set_tests_properties(modeldlg_form_layout_current PROPERTIES LABELS modeldlg)
