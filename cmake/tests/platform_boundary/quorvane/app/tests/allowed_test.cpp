// Tests may reach the host: the boundary check passes them over.
#include <sys/stat.h>
#include <filesystem>
