# The package checks, one per MODE, each run as a test of its own:
#   install         empties PREFIX and installs BUILD_DIR into it; the include folder must hold
#                   the runtime's and the renderer's headers alone
#   find_package    builds the consumer against PREFIX and runs its test
#   refuse_major    asks PREFIX for version 2.0: configuring must fail for the version
#   add_subdirectory builds the consumer on SOURCE_DIR with GoogleTest and Google Benchmark
#                   hidden; its ctest must list the consumer's tests alone
# WORK is the consumer's build folder, made afresh; GENERATOR, CXX_COMPILER, BUILD_TYPE and
# WARNINGS_AS_ERRORS are handed on to its configure step.
cmake_minimum_required(VERSION 3.25)

set(consumer ${CMAKE_CURRENT_LIST_DIR}/consumer)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed with status ${status}:\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(configure_consumer)
  file(REMOVE_RECURSE ${WORK})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS_AS_ERRORS}
      -DPEG_TREES_EXPECTED_VERSION=${EXPECTED_VERSION} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(build_and_test_consumer)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the consumer failed:\n${output}")
  endif()
  run(${CMAKE_COMMAND} --build ${WORK})
  run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK} -N)
  if(NOT output MATCHES "Total Tests: 2\n" OR NOT output MATCHES "key_value_list"
      OR NOT output MATCHES "checked_text")
    message(FATAL_ERROR "the consumer's ctest lists more than its own test:\n${output}")
  endif()
  run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK} --output-on-failure)
endfunction()

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  file(GLOB top RELATIVE ${PREFIX}/include ${PREFIX}/include/*)
  list(SORT top)
  if(NOT top STREQUAL "peg;render")
    message(FATAL_ERROR "the include folder holds ${top}, not the runtime and the renderer alone")
  endif()
  foreach(file peg/peg_tree.hpp peg/version.hpp render/tree_printer.hpp render/layout.hpp
      render/dot_writer.hpp render/json_writer.hpp render/name_table.hpp)
    if(NOT EXISTS ${PREFIX}/include/${file})
      message(FATAL_ERROR "${file} is not installed")
    endif()
  endforeach()
elseif(MODE STREQUAL "find_package")
  configure_consumer(-DCMAKE_PREFIX_PATH=${PREFIX})
  build_and_test_consumer()
elseif(MODE STREQUAL "refuse_major")
  configure_consumer(-DCMAKE_PREFIX_PATH=${PREFIX} -DPEG_TREES_WANTED_VERSION=3.0)
  if(status EQUAL 0)
    message(FATAL_ERROR "find_package accepted version 2 for a request of 3.0:\n${output}")
  endif()
  if(NOT output MATCHES "compatible with requested version \"3.0\"")
    message(FATAL_ERROR "configuring failed, but not for the version:\n${output}")
  endif()
elseif(MODE STREQUAL "add_subdirectory")
  configure_consumer(-DPEG_TREES_SOURCE_DIR=${SOURCE_DIR}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
  build_and_test_consumer()
else()
  message(FATAL_ERROR "check_package.cmake: unknown MODE '${MODE}'")
endif()
