# Fails when a program's own code does host file work itself. Only simwin
# knows it runs on Linux: above it, files are reached through simwin calls
# that take Windows paths. Flagged in every source file of the checked
# folders, tests and test helpers excepted: a POSIX header, std::filesystem,
# wxDir (which walks host folders) and simwin::toHostPath.
#
#   cmake -DQVN_BOUNDARY_ROOT=<tree> [-DQVN_BOUNDARY_FOLDERS=a;b] -P CheckPlatformBoundary.cmake

if(NOT QVN_BOUNDARY_ROOT)
  message(FATAL_ERROR "QVN_BOUNDARY_ROOT is not set")
endif()
if(NOT QVN_BOUNDARY_FOLDERS)
  set(QVN_BOUNDARY_FOLDERS quorvane zarbpatch zarbdst bridges zavolauncher)
endif()

set(posix_headers "unistd|fcntl|dirent|pwd|grp|termios|spawn|poll|dlfcn|pthread|libgen|fnmatch|glob|netdb|semaphore|utime|signal|sched|wordexp|ftw")
set(rules
  "#[ \t]*include[ \t]*<(${posix_headers})\\.h>|a POSIX header"
  "#[ \t]*include[ \t]*<(sys|netinet|arpa)/|a POSIX header"
  "#[ \t]*include[ \t]*<filesystem>|std::filesystem"
  "std::filesystem|std::filesystem"
  "(^|[^A-Za-z0-9_])wxDir([^A-Za-z0-9_]|$)|wxDir, which walks host folders"
  "toHostPath|a host path (toHostPath)")

set(found "")
foreach(folder IN LISTS QVN_BOUNDARY_FOLDERS)
  if(NOT IS_DIRECTORY "${QVN_BOUNDARY_ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${QVN_BOUNDARY_ROOT}/${folder}/*.cpp" "${QVN_BOUNDARY_ROOT}/${folder}/*.cc"
       "${QVN_BOUNDARY_ROOT}/${folder}/*.h" "${QVN_BOUNDARY_ROOT}/${folder}/*.hpp")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${QVN_BOUNDARY_ROOT}" "${source}")
    if(shown MATCHES "(^|/)(tests|testing)/")
      continue()
    endif()
    foreach(rule IN LISTS rules)
      string(FIND "${rule}" "|" cut REVERSE)
      string(SUBSTRING "${rule}" 0 ${cut} pattern)
      math(EXPR after "${cut} + 1")
      string(SUBSTRING "${rule}" ${after} -1 what)
      file(STRINGS "${source}" lines REGEX "${pattern}")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        string(APPEND found "  ${shown}: ${what}: ${line}\n")
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Host file work outside simwin (use simwin's Windows-path calls):\n${found}")
endif()
