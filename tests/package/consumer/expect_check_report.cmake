# Runs PROGRAM, which must stop (fail) with the runtime's report of a text that no NUL follows.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ran through: the checked build is off\n${out}")
endif()
string(FIND "${out}" "Assertion failed: text[size] == '\\0'" found)
if(found EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} failed without the check's report:\n${out}")
endif()
