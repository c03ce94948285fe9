# qvn_glob(var folder pattern): the files of folder that match pattern (a
# file(GLOB CONFIGURE_DEPENDS), sorted). The folder's own path is taken
# literally: a checkout in "/ci/job [2]" must not have its "[2]" read as a
# pattern, which would match nothing and leave every target without sources.
function(qvn_glob var folder pattern)
  string(REPLACE "[" "[[]" literal "${folder}")
  string(REPLACE "*" "[*]" literal "${literal}")
  string(REPLACE "?" "[?]" literal "${literal}")
  file(GLOB found CONFIGURE_DEPENDS "${literal}/${pattern}")
  set(${var} ${found} PARENT_SCOPE)
endfunction()
