# lorvan-run links nothing of the hardware library's runtime: no function
# or variable that the library's own objects define (the card table, the
# port access with its per-thread grant table, the lockdown probe, the
# waits, the helper's client), only what it shares with it (cards/).
# Usage: cmake -DNM=... -DPROGRAM=lorvan-run -DRUNTIME=liblorvan_hardware_core.a -P launcher_links_check.cmake
cmake_policy(SET CMP0057 NEW)
function(defined_names file out)
  execute_process(COMMAND ${NM} -C --defined-only ${file} OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "cannot read the symbols of ${file}")
  endif()
  # "address type name": the library's own code and data in its namespace.
  string(REGEX MATCHALL "\n[0-9a-f]* [TtDdBbRr] lorvan::[^\n]*" lines "\n${text}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n[0-9a-f]* [A-Za-z] " "" name "${line}")
    string(REGEX REPLACE " \\[clone [^]]*\\]" "" name "${name}")
    # A file's own helpers may share a name with another file's.
    if(NOT name MATCHES "anonymous namespace")
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

defined_names(${RUNTIME} runtime)
defined_names(${PROGRAM} program)
# The parts named here must be in the runtime, or the check proves nothing.
foreach(part "lorvan::ThreadPortGrants()" "lorvan::LockdownMode(" "lorvan::Cards()")
  string(FIND "${runtime}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${RUNTIME} no longer defines ${part}: update this check")
  endif()
endforeach()
set(linked)
foreach(name IN LISTS runtime)
  if(name IN_LIST program)
    list(APPEND linked "${name}")
  endif()
endforeach()
list(LENGTH runtime count)
if(linked)
  list(JOIN linked "\n  " text)
  message(FATAL_ERROR "${PROGRAM} links the library's runtime:\n  ${text}")
endif()
message(STATUS "${PROGRAM} defines none of the ${count} names of ${RUNTIME}")
