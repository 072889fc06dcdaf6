# clang-tidy over the project's own sources with the checks of .clang-tidy, through the build's
# compilation database:
#   cmake --build --preset release --target clang_tidy
# The pattern is anchored at the source folder, so tests/frontend and the like are not taken.
find_program(PEG_TREES_RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14)
set(PEG_TREES_TIDY_JOBS 0 CACHE STRING "Parallel clang-tidy processes (0: one per core)")
if(PEG_TREES_RUN_CLANG_TIDY)
  set(tidy_folders frontend grammar render perf examples engine cli)
  list(JOIN tidy_folders "|" tidy_pattern)
  add_custom_target(clang_tidy
    COMMAND ${PEG_TREES_RUN_CLANG_TIDY} -p ${PROJECT_BINARY_DIR} -quiet -j ${PEG_TREES_TIDY_JOBS}
      "^${PROJECT_SOURCE_DIR}/(${tidy_pattern})/"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "clang-tidy on ${tidy_folders}"
    VERBATIM)
endif()
