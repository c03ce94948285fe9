# Small helpers shared by the folders' CMakeLists.

include(${CMAKE_CURRENT_LIST_DIR}/QvnGlob.cmake)

# qvn_use_wx(target [BASE]): the wxWidgets libraries; BASE: wxBase and wxXml
# only, none that opens a window.
function(qvn_use_wx target)
  cmake_parse_arguments(W "BASE" "" "" ${ARGN})
  target_include_directories(${target} SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PUBLIC ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} PUBLIC ${wxWidgets_CXX_FLAGS})
  set(libraries ${wxWidgets_LIBRARIES})
  if(W_BASE)
    list(FILTER libraries EXCLUDE REGEX "wx_(gtk|x11|osx|msw|qt)")
  endif()
  target_link_libraries(${target} PUBLIC ${libraries})
endfunction()

# Precompiled headers. Most of a build goes into parsing the same standard
# library, GoogleTest and wxWidgets headers again for every file; parsed once,
# they take a quarter to a third off the build time of a two-core machine. Two
# shared sets, each built once and reused by every target compiled with the
# same flags (a set that does not fit a target's flags is ignored by the
# compiler, which then reads the headers themselves):
#   qvn_pch_wx        the wxWidgets users (engine, windows, program)
#   qvn_pch_wx_tests  the same with GoogleTest (every test binary using wx)
# and simwin_tests makes its own. QVN_PCH=OFF builds without them, which
# also shows an include that a file forgot.
option(QVN_PCH "Precompile the headers most files include" ON)
set(QVN_PCH_STD <algorithm> <functional> <map> <memory> <optional> <string> <vector> <fstream>
    <sstream>)
set(QVN_PCH_WX <wx/string.h> <wx/arrstr.h> <wx/log.h> <wx/utils.h> <wx/xml/xml.h> <wx/app.h>
    <wx/button.h> <wx/checkbox.h> <wx/dialog.h> <wx/grid.h> <wx/listctrl.h> <wx/menu.h>
    <wx/msgdlg.h> <wx/sizer.h> <wx/stattext.h> <wx/textctrl.h> <wx/timer.h>)
if(QVN_PCH)
  # A set left unused because a target's flags drifted is reported, not
  # silently paid for.
  add_compile_options(-Winvalid-pch)
  set(pch_source ${CMAKE_BINARY_DIR}/qvn_pch.cpp)
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "// Compiled only to build the shared precompiled headers.\n")
  # Built only for the targets that reuse them.
  add_library(qvn_pch_wx OBJECT EXCLUDE_FROM_ALL ${pch_source})
  qvn_use_wx(qvn_pch_wx)
  target_precompile_headers(qvn_pch_wx PRIVATE ${QVN_PCH_STD} ${QVN_PCH_WX})
  add_library(qvn_pch_wx_tests OBJECT EXCLUDE_FROM_ALL ${pch_source})
  qvn_use_wx(qvn_pch_wx_tests)
  target_link_libraries(qvn_pch_wx_tests PRIVATE GTest::gtest Threads::Threads)
  target_precompile_headers(qvn_pch_wx_tests PRIVATE ${QVN_PCH_STD} <gtest/gtest.h> ${QVN_PCH_WX})
endif()

# qvn_precompile(target WX|WX_TESTS|TESTS): gives the target precompiled
# headers: a shared set (WX, WX_TESTS, see above) or, TESTS, its own of the
# standard library and GoogleTest.
function(qvn_precompile target kind)
  if(NOT QVN_PCH)
    return()
  endif()
  if(kind STREQUAL "WX")
    target_precompile_headers(${target} REUSE_FROM qvn_pch_wx)
  elseif(kind STREQUAL "WX_TESTS")
    target_precompile_headers(${target} REUSE_FROM qvn_pch_wx_tests)
  elseif(kind STREQUAL "TESTS")
    target_precompile_headers(${target} PRIVATE ${QVN_PCH_STD} <gtest/gtest.h>)
  else()
    message(FATAL_ERROR "qvn_precompile(${target} ${kind}): WX, WX_TESTS or TESTS expected")
  endif()
endfunction()

# qvn_unit_test(name [WX] SOURCES... LIBS...): a GoogleTest binary whose cases
# are registered one by one with CTest under the label "unit". WX: it is
# compiled with wxWidgets (through the engine).
function(qvn_unit_test name)
  cmake_parse_arguments(T "WX" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  add_dependencies(qvn_unit_tests ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_WX)
    qvn_precompile(${name} WX_TESTS)
  else()
    qvn_precompile(${name} TESTS)
  endif()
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
  qvn_precompile(${name} WX_TESTS)
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  # COST: a whole binary runs for tens of seconds, mostly waiting for its
  # windows. Started first, it overlaps the hundreds of short unit cases; in
  # a fresh build folder (no timings yet) CTest would otherwise start it last.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" COST 1000
    ENVIRONMENT "QVN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QVN_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()
