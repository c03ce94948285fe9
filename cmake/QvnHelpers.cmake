# Small helpers shared by the folders' CMakeLists.

# qvn_use_wx(target [GUI]): wxBase + wxXml, or the GUI libraries too.
function(qvn_use_wx target)
  target_include_directories(${target} SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PUBLIC ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} PUBLIC ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} PUBLIC ${wxWidgets_LIBRARIES})
endfunction()

# qvn_unit_test(name SOURCES... LIBS...): a GoogleTest binary whose cases are
# registered one by one with CTest under the label "unit".
function(qvn_unit_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # NO_PRETTY_VALUES: a parameterised case is named by its index, not by the
  # bytes of its parameter (addresses that change every run), so a name is
  # the same from run to run and --rerun-failed finds it.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  # The environment cannot go through PROPERTIES above: the discovery script
  # keeps only the first variable of a list. CTest runs this script after
  # the one that lists the cases, and it sets both variables on each.
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT\n"
    "    [==[QVN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QVN_SOURCE_DIR=${CMAKE_SOURCE_DIR}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()

# qvn_gui_test(name SOURCES... LIBS...): a GoogleTest binary that opens real
# windows; CTest runs the whole binary once under xvfb-run, label "gui".
# Its main comes from simwin_gui_test_main (simwin/ui/testing/).
# An end-to-end binary (programs started as child processes) uses the same
# wrapper so the programs it starts find a display.
function(qvn_gui_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS gui)
  endif()
  add_executable(${name} ${T_SOURCES})
  # simwin_gui_test_main: GoogleTest main that starts wx, installs the dialog
  # hook, routes asserts and log pop-ups to the test output and runs a watchdog.
  target_link_libraries(${name} PRIVATE ${T_LIBS} simwin_gui_test_main GTest::gtest Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT "QVN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QVN_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()
