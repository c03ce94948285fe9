# Script mode: turns INPUT into a C++ file that registers it as a resource.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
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
file(WRITE ${OUTPUT} "// Generated from ${INPUT}: do not edit.
#include <simwin/resources.h>
namespace {
const unsigned char data[] = {${bytes} 0x00};
struct Registrar {
    Registrar() { simwin::registerResource(${type_expr}, ${name_expr}, ${RLANG}, data, ${size}); }
} registrar_${INDEX};
}  // namespace
")
