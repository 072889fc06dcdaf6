# Runs PROGRAM with the file INPUT on standard input (a directory makes every read fail) and its
# standard output going to ACTUAL, then checks:
# - the exit status: the number in the file EXPECTED_STATUS if that file exists, otherwise 0;
# - standard error: the text of the file EXPECTED_ERRORS if that file exists, otherwise nothing;
# - standard output, byte for byte against the file EXPECTED, unless EXPECTED is empty (for an
#   ACTUAL such as /dev/full that cannot be read back).
# With MASK_TIMES set, the seconds in CPU usage report lines are replaced by "<t>" before
# comparing. WRAPPER, if given, is a command line (blank-separated) that runs the program, such
# as a memory checker.
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM INPUT ACTUAL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_transcript.cmake needs -D${required}=...")
  endif()
endforeach()

set(expected_status 0)
if(DEFINED EXPECTED_STATUS AND EXISTS "${EXPECTED_STATUS}")
  file(STRINGS ${EXPECTED_STATUS} expected_status LIMIT_COUNT 1)
endif()
set(expected_errors "")
if(DEFINED EXPECTED_ERRORS AND EXISTS "${EXPECTED_ERRORS}")
  file(READ ${EXPECTED_ERRORS} expected_errors)
endif()

separate_arguments(wrapper UNIX_COMMAND "${WRAPPER}")
execute_process(
  COMMAND ${wrapper} ${PROGRAM}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)

set(failures "")
if(NOT status STREQUAL expected_status)
  string(APPEND failures "exited with status ${status}, expected ${expected_status}\n")
endif()
if(NOT errors STREQUAL expected_errors)
  string(APPEND failures "standard error was\n[${errors}]\nexpected\n[${expected_errors}]\n")
endif()

if(EXPECTED)
  if(MASK_TIMES)
    file(READ ${ACTUAL} output)
    string(REGEX REPLACE "\\) = [-+.0-9e]+ seconds\n" ") = <t> seconds\n" output "${output}")
    file(WRITE ${ACTUAL} "${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${EXPECTED}
    RESULT_VARIABLE different)
  if(different)
    execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
    string(APPEND failures "output differs from ${EXPECTED} (actual output kept in ${ACTUAL})\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${PROGRAM}:\n${failures}")
endif()
