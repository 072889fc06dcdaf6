# What `cmake --install` puts into a prefix (after a build: the renderer and the program are
# built): the runtime's headers, the renderer's headers and library, the program, the licence and
# a CMake package whose exported targets are peg_trees::peg, peg_trees::peg_checked (the runtime
# with its checked build on) and peg_trees::render, so that another project can write
#   find_package(peg_trees 2.0 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE peg_trees::peg peg_trees::render)
include(CMakePackageConfigHelpers)

set(peg_trees_package_dir ${CMAKE_INSTALL_DATADIR}/cmake/peg_trees)

install(TARGETS peg peg_checked peg_trees_render EXPORT peg_trees_targets)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/peg/include/peg ${PROJECT_BINARY_DIR}/peg/include/peg
  ${PROJECT_SOURCE_DIR}/render/include/render TYPE INCLUDE FILES_MATCHING PATTERN "*.hpp")
install(TARGETS peg_trees RUNTIME)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE TYPE DOC)

install(EXPORT peg_trees_targets NAMESPACE peg_trees:: DESTINATION ${peg_trees_package_dir}
  FILE peg_trees-targets.cmake)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/peg_trees-config.cmake.in
  ${PROJECT_BINARY_DIR}/peg_trees-config.cmake INSTALL_DESTINATION ${peg_trees_package_dir})
# The renderer is a compiled library, so the package fits the architecture it was built for; a new
# major version may break grammars written against the old one.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/peg_trees-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/peg_trees-config.cmake
  ${PROJECT_BINARY_DIR}/peg_trees-config-version.cmake DESTINATION ${peg_trees_package_dir})
