// Tests may reach the host: the boundary check passes them over.
#include <filesystem>
#include <sys/stat.h>
