# Loader paths of every program the build makes. The dynamic loader reads an
# empty RUNPATH (or RPATH) entry as the current directory, and honours
# RUNPATH even in a program with capabilities: there a library planted
# where the caller starts it would run with them.
#   MAY_SEARCH   programs that link a library of this build: a RUNPATH
#                without empty entries, or none
#   MUST_SEARCH  of those, the ones that find the driver library only so
#   PLAIN        programs with no reason to search: none
#   PRIVILEGED   programs ever given a capability: none, and nothing needed
#                but the C library and the loader (and, with SANITIZED, the
#                sanitizers' runtimes)
# Usage: cmake -DREADELF=... -DMAY_SEARCH="a;b" -DMUST_SEARCH=... -DPLAIN=...
#        -DPRIVILEGED=... -P runpath_check.cmake
cmake_policy(SET CMP0057 NEW)
set(failures)
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

function(read_dynamic program out)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read ${program}")
  endif()
  set(${out} "${dynamic}" PARENT_SCOPE)
endfunction()

foreach(program IN LISTS MAY_SEARCH PLAIN PRIVILEGED)
  read_dynamic(${program} dynamic)
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  if(program IN_LIST MUST_SEARCH AND NOT entries)
    fail("${program} has no RUNPATH to find the driver library by")
  endif()
  if(entries AND NOT program IN_LIST MAY_SEARCH)
    fail("${program} may search no directory, but has ${entries}")
  endif()
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${entry}")
    if(path MATCHES "^:|::|:$" OR path STREQUAL "")
      fail("${program}: empty entry in ${entry}")
    endif()
  endforeach()
  if(program IN_LIST PRIVILEGED)
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${dynamic}")
    foreach(library IN LISTS needed)
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${library}")
      if(NOT name MATCHES "^(libc\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+)$" AND
         NOT (SANITIZED AND name MATCHES "^(lib[a-z]*san\\.so\\.[0-9]+|libm\\.so\\.6)$"))
        fail("${program} needs ${name}: a privileged program links only the C library")
      endif()
    endforeach()
  endif()
endforeach()
list(LENGTH MAY_SEARCH may)
list(LENGTH PLAIN plain)
list(LENGTH PRIVILEGED privileged)
message(STATUS "checked ${may} programs that may search, ${plain} that may not, ${privileged} privileged")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "loader paths:\n  ${text}")
endif()
