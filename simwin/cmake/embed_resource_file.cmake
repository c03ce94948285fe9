# Script mode: turns INPUT into a C++ file that registers it as a resource.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines so compilers and editors stay comfortable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
if(RTYPE MATCHES "^[0-9]+$")
  set(type_expr "simwin::ResId(${RTYPE}u)")
else()
  set(type_expr "simwin::ResId(\"${RTYPE}\")")
endif()
if(RNAME MATCHES "^[0-9]+$")
  set(name_expr "simwin::ResId(${RNAME}u)")
else()
  set(name_expr "simwin::ResId(\"${RNAME}\")")
endif()
set(content "// Generated from ${INPUT}: do not edit.
#include \"simwin/resources.h\"
namespace {
const unsigned char data[] = {
${bytes} 0x00};
struct Registrar {
    Registrar() { simwin::registerResource(${type_expr}, ${name_expr}, ${RLANG}, data, ${size}); }
} registrar_${INDEX};
}  // namespace
")
# Rewriting an unchanged file would rebuild its target for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
