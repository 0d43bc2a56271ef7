# Read by cpack before it makes the package (CPACK_PROJECT_CONFIG_FILE): the
# one time the package's files, directories and archive members carry, so
# that two builds of one commit give the same bytes. It is the commit's time
# (git log -1 --format=%ct); a SOURCE_DATE_EPOCH already set, as a
# distribution's build sets it, is kept; sources without their history take
# the date of the changelog's latest entry, as Debian's own builds do.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(
  COMMAND git --no-optional-locks -C "${CPACK_QUORBAR_SOURCE_DIR}" log -1 --format=%ct
  OUTPUT_VARIABLE package_time
  RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT result EQUAL 0 OR NOT package_time MATCHES "^[0-9]+$")
  execute_process(
    COMMAND dpkg-parsechangelog -l "${CPACK_QUORBAR_CHANGELOG}" -STimestamp
    OUTPUT_VARIABLE package_time
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT package_time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the package: neither git nor dpkg-parsechangelog gave one")
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${package_time}")
