# corvala_add_resources(<target> <file.rc>...)
# Compiles each resource script at build time (the corvala_rc program) into
# C++ source that is built into <target>, a program or a shared library;
# the resources register with that module when it is loaded, so that
# FindResourceA / LoadStringA on its module handle find them.
# Files and #include'd headers resolve against the script's folder, then the
# target's source folder and include directories.
function(corvala_add_resources target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "corvala_add_resources(${target}): resources belong to a program or a shared library")
  endif()
  get_target_property(src_dir ${target} SOURCE_DIR)
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  foreach(rc IN LISTS ARGN)
    get_filename_component(rc_abs ${rc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(rc_name ${rc} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rc_name}_rc.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:corvala_rc> ${rc_abs} -o ${out} -d ${out}.d -I ${src_dir}
              "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
      DEPENDS ${rc_abs} corvala_rc
      DEPFILE ${out}.d
      COMMAND_EXPAND_LISTS
      COMMENT "Compiling resources ${rc}"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endforeach()
  if(NOT target STREQUAL "win_core")
    target_link_libraries(${target} PRIVATE win_core)
  endif()
endfunction()
