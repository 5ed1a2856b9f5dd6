# The shared table-generator module and the parameter-data layout header it
# writes. Included by every folder whose tables come from it; the header
# target is made once.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TABLEGEN_DIR ${CMAKE_SOURCE_DIR}/tools/tablegen)
file(GLOB TABLEGEN_SOURCES CONFIGURE_DEPENDS ${TABLEGEN_DIR}/*.py)

if(NOT TARGET param_layout)
  set(_layout_dir ${CMAKE_BINARY_DIR}/generated/tablegen/include)
  set(_layout_h ${_layout_dir}/kxedit/param_layout.h)
  add_custom_command(
    OUTPUT ${_layout_h}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_layout_dir}/kxedit
    COMMAND Python3::Interpreter ${TABLEGEN_DIR}/gen_layout.py ${_layout_h}
    DEPENDS ${TABLEGEN_SOURCES}
    COMMENT "Generating the parameter-data layout header"
    VERBATIM)
  add_custom_target(param_layout_gen DEPENDS ${_layout_h})
  add_library(param_layout INTERFACE)
  target_include_directories(param_layout INTERFACE ${_layout_dir} ${CMAKE_SOURCE_DIR}/pbtables/include)
  add_dependencies(param_layout param_layout_gen)
endif()
