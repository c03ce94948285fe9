#include "failure_reason.h"

#include <cstdio>

namespace simwin::detail {
namespace {

// A plain array: a thread-local with a destructor in a library that a Java
// host loads and unloads upsets the leak checker's walk over the threads'
// storage.
thread_local char t_reason[512];

}  // namespace

void keepFailureReason(const char* reason) { std::snprintf(t_reason, sizeof t_reason, "%s", reason); }

const char* lastFailureReason() { return t_reason; }

}  // namespace simwin::detail
