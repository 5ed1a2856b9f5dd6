# Sources of this group: list(APPEND MODELDLG_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/...)
# and its test program (label modeldlg), linking kxmodel.
