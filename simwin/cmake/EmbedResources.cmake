# simwin_embed_resources(target
#     RESOURCE TYPE <type> NAME <name> LANG <lang> FILE <path>
#     [RESOURCE ...])
# Compiles each file into the target as a program resource, registered with
# simwin::registerResource before main runs. TYPE and NAME are numbers or texts.
set(SIMWIN_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resource_file.cmake CACHE INTERNAL "")
function(simwin_embed_resources target)
  set(args ${ARGN})
  set(index 0)
  set(generated)
  while(args)
    list(POP_FRONT args word)
    if(word STREQUAL "RESOURCE")
      cmake_parse_arguments(R "" "TYPE;NAME;LANG;FILE" "" ${args})
      # consume the eight words of this resource
      foreach(i RANGE 7)
        list(POP_FRONT args)
      endforeach()
      get_filename_component(abs ${R_FILE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_res_${index}.cpp)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DRTYPE=${R_TYPE}
                -DRNAME=${R_NAME} -DRLANG=${R_LANG} -DINDEX=${index}
                -P ${SIMWIN_EMBED_SCRIPT}
        DEPENDS ${abs} ${SIMWIN_EMBED_SCRIPT}
        COMMENT "Embedding resource ${R_FILE}")
      list(APPEND generated ${out})
      math(EXPR index "${index} + 1")
    endif()
  endwhile()
  target_sources(${target} PRIVATE ${generated})
endfunction()
