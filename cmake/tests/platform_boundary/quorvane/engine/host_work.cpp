// A file that does host file work itself: the boundary check must refuse it.
#include <unistd.h>

int RemoveIt(const char* path) { return ::unlink(path); }
