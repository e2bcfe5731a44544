# Fails if a program's RUNPATH (or RPATH) has an empty entry: the dynamic
# loader reads one as the current directory and would load a driver library
# from wherever the program happens to be started.
# Usage: cmake -DREADELF=... -DPROGRAMS="a;b" -P runpath_check.cmake
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read ${program}")
  endif()
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  if(NOT entries)
    message(FATAL_ERROR "${program} has no RUNPATH to find the driver library by")
  endif()
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${entry}")
    if(path MATCHES "^:|::|:$" OR path STREQUAL "")
      message(FATAL_ERROR "${program}: empty entry in ${entry}")
    endif()
    message(STATUS "${program}: ${path}")
  endforeach()
endforeach()
