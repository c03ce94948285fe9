# simwin_embed_resources(target
#     RESOURCE TYPE <type> NAME <name> LANG <lang> FILE <path>
#     [RESOURCE ...])
# Compiles each file into the target as a program resource, registered with
# simwin::registerResource before main runs. TYPE and NAME are numbers or texts.
# Give the resources to an executable (or a shared library), not to a static
# library: a linker drops registrars that nothing refers to.
set(SIMWIN_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource_file.cmake CACHE INTERNAL "")
function(simwin_embed_resources target)
  set(args ${ARGN})
  set(index 0)
  set(generated)
  while(args)
    list(POP_FRONT args word)
    if(NOT word STREQUAL "RESOURCE")
      message(FATAL_ERROR "simwin_embed_resources(${target}): RESOURCE expected, found \"${word}\"")
    endif()
    list(LENGTH args remaining)
    if(remaining LESS 8)
      message(FATAL_ERROR "simwin_embed_resources(${target}): RESOURCE needs TYPE, NAME, LANG and FILE")
    endif()
    # Only this resource's eight words: the next RESOURCE's keywords must not
    # override these.
    list(SUBLIST args 0 8 words)
    list(REMOVE_AT args 0 1 2 3 4 5 6 7)
    cmake_parse_arguments(R "" "TYPE;NAME;LANG;FILE" "" ${words})
    if(NOT DEFINED R_TYPE OR NOT DEFINED R_NAME OR NOT DEFINED R_LANG OR NOT DEFINED R_FILE)
      message(FATAL_ERROR "simwin_embed_resources(${target}): RESOURCE needs TYPE, NAME, LANG and FILE")
    endif()
    get_filename_component(abs ${R_FILE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_res_${index}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DRTYPE=${R_TYPE}
              -DRNAME=${R_NAME} -DRLANG=${R_LANG} -DINDEX=${index}
              -P ${SIMWIN_EMBED_SCRIPT}
      DEPENDS ${abs} ${SIMWIN_EMBED_SCRIPT}
      COMMENT "Embedding resource ${R_FILE}"
      VERBATIM)
    list(APPEND generated ${out})
    math(EXPR index "${index} + 1")
  endwhile()
  # Byte arrays: no headers worth precompiling.
  set_source_files_properties(${generated} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${generated})
endfunction()
