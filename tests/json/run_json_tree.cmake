# Runs PROGRAM with the arguments ARGS (a list) in the folder WORKDIR, with the file INPUT on
# standard input if given, and checks its exit status against STATUS and its standard output and
# standard error byte for byte against the files EXPECTED_OUT and EXPECTED_ERR (an absent file
# name means the stream must be empty).
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM WORKDIR STATUS ACTUAL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_json_tree.cmake needs -D${required}=...")
  endif()
endforeach()

set(input_option)
if(INPUT)
  set(input_option INPUT_FILE ${INPUT})
endif()
execute_process(
  COMMAND ${PROGRAM} ${ARGS}
  WORKING_DIRECTORY ${WORKDIR}
  ${input_option}
  OUTPUT_FILE ${ACTUAL}.out
  ERROR_FILE ${ACTUAL}.err
  RESULT_VARIABLE status)
if(NOT status STREQUAL STATUS)
  file(READ ${ACTUAL}.err errors)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; standard error:\n${errors}")
endif()

foreach(stream out err)
  string(TOUPPER ${stream} upper)
  set(expected ${EXPECTED_${upper}})
  if(expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL}.${stream} ${expected}
      RESULT_VARIABLE different)
    if(different)
      execute_process(COMMAND diff -u ${expected} ${ACTUAL}.${stream})
      message(FATAL_ERROR "standard ${stream} differs from ${expected}")
    endif()
  else()
    file(SIZE ${ACTUAL}.${stream} size)
    if(NOT size EQUAL 0)
      file(READ ${ACTUAL}.${stream} content)
      message(FATAL_ERROR "standard ${stream} should be empty, holds:\n${content}")
    endif()
  endif()
endforeach()
