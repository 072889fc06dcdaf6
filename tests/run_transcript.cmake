# Runs PROGRAM with the file INPUT on standard input and compares its standard output byte for
# byte with the file EXPECTED; the exit status must be 0. With MASK_TIMES set, the seconds in CPU
# usage report lines are replaced by "<t>" before comparing. WRAPPER, if given, is a command line
# (blank-separated) that runs the program, such as a memory checker.
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM INPUT EXPECTED ACTUAL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_transcript.cmake needs -D${required}=...")
  endif()
endforeach()

separate_arguments(wrapper UNIX_COMMAND "${WRAPPER}")
execute_process(
  COMMAND ${wrapper} ${PROGRAM}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${ACTUAL}
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} exited with status ${status}, expected 0")
endif()

if(MASK_TIMES)
  file(READ ${ACTUAL} output)
  string(REGEX REPLACE "\\) = [-+.0-9e]+ seconds\n" ") = <t> seconds\n" output "${output}")
  file(WRITE ${ACTUAL} "${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${EXPECTED}
  RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "output differs from ${EXPECTED} (actual output kept in ${ACTUAL})")
endif()
