# Lays the form templates out into a scratch folder and compares them with
# the committed ones.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${ROWS_TOOL} ${WORK}/rows.tsv
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the rows tool failed: ${rc}")
endif()
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${WORK}/rows.tsv ${RULES} ${WORK}/forms_templates.rc RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the layout script failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/forms_templates.rc ${COMMITTED} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${COMMITTED} is not what the layout rules give: build the target modeldlg_form_layout")
endif()
