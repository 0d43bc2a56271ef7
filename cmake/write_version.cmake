# Run at every build: writes the programs' version source from its template,
# with the project's version and the git commit of the tree (see
# version/program_version.h). configure_file leaves the file alone when its
# text is the same, so a build of the same commit recompiles nothing.
# Arguments: -DSOURCE_DIR=... -DOUTPUT=... -DQUORBAR_VERSION=...
execute_process(
  COMMAND git --no-optional-locks -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
  OUTPUT_VARIABLE QUORBAR_BUILD
  RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT result EQUAL 0 OR QUORBAR_BUILD STREQUAL "")
  set(QUORBAR_BUILD "unknown")
endif()
configure_file("${SOURCE_DIR}/version/program_version.cc.in" "${OUTPUT}" @ONLY)
