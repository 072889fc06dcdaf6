# Fails when one of PROGRAMS (a list of executables) has libstdc++ or libgcc_s among the shared
# libraries it needs, as readelf's dynamic section (READELF) lists them.
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} --dynamic ${program} OUTPUT_VARIABLE dynamic
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${program}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
  if(NOT needed)
    message(FATAL_ERROR "${program}: no shared library needed at all, not even the C library")
  endif()
  foreach(entry IN LISTS needed)
    if(entry MATCHES "libstdc\\+\\+|libgcc_s")
      message(FATAL_ERROR "${program} needs the shared C++ runtime: ${entry}")
    endif()
  endforeach()
  message(STATUS "${program}: ${needed}")
endforeach()
