# The unit tests of the Windows build (make windows), included from
# CMakeLists.txt beside this file. Cross-built on Linux, they run under wine:
# ctest starts each through tools/wine_run.sh, in a wine prefix of the build
# tree's own.

# GoogleTest from the sources of Debian's googletest package, built in this
# build tree for the Windows compiler, with GoogleTest's own flags rather
# than the project's warnings.
set(QUORBAR_GOOGLETEST_SOURCE /usr/src/googletest/googletest
    CACHE PATH "GoogleTest's sources (Debian package googletest)")
if(NOT EXISTS ${QUORBAR_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QUORBAR_GOOGLETEST_SOURCE}: "
                      "apt-get install googletest (make windows installs it)")
endif()
set(INSTALL_GTEST OFF)
add_subdirectory(${QUORBAR_GOOGLETEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_target_properties(gtest PROPERTIES COMPILE_OPTIONS "")

# A test's program runs under wine, unless the build says how else (or is
# not a cross build at all, on Windows itself).
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine_run.sh
      ${PROJECT_BINARY_DIR}/wine-prefix)
endif()

# The first program to run creates the wine prefix, which takes some
# seconds; that is the first binary's listing of its tests.
set(unit_discovery_timeout 120)

# The unit tests that build and run on Windows. While platform files are
# pending (QUORBAR_PLATFORM_PENDING_ON_WINDOWS in the top CMakeLists.txt):
# those whose code needs none of them; a test file that is ported (no fork,
# no pty, no POSIX call of its own) joins the list.
set(windows_unit_tests
    common_text_test.cc common_whole_number_test.cc
    platform_cp437_test.cc platform_fuzz_regressions_test.cc platform_keys_test.cc
    platform_renderer_test.cc platform_screen_test.cc
    door_caller_keys_test.cc door_probe_answer_test.cc door_telnet_protocol_test.cc
    bar_clean_filter_test.cc)
# Test files that run on Windows once the platform files they need are no
# longer pending: "test=pending file,pending file". The waits reach the
# file layer's paths and vouched directories (files/dos_path.cc); the exit
# chain's tests stand on its temporary directory (platform_temp_dir.h).
set(windows_unit_tests_when_ported
    "platform_clock_test.cc=files/dos_path.cc"
    "platform_watch_test.cc=files/dos_path.cc"
    "platform_exit_test.cc=files/dos_path.cc")
foreach(entry IN LISTS windows_unit_tests_when_ported)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 test_file)
  list(GET parts 1 needs)
  string(REPLACE "," ";" needs "${needs}")
  set(ready ON)
  foreach(needed IN LISTS needs)
    if(needed IN_LIST QUORBAR_PLATFORM_PENDING_ON_WINDOWS)
      set(ready OFF)
    endif()
  endforeach()
  if(ready)
    list(APPEND windows_unit_tests ${test_file})
  endif()
endforeach()
# The files room's portable tests (text, record and entry files, lock
# files, DOS names) pass under wine.
list(APPEND windows_unit_tests
     platform_files_test.cc platform_lock_files_test.cc platform_dos_names_test.cc)
# While files are pending, the tests link the platform's library without
# the test hooks: its objects are taken only as a test calls them, so none
# that calls a pending file comes in (the hooks' objects would all come).
if(QUORBAR_PLATFORM_PENDING_ON_WINDOWS)
  set(unit_test_hooks)
endif()
# The link between boards is not built for Windows (it needs libmosquitto).
list(REMOVE_ITEM unit_areas barlink)
foreach(area IN LISTS unit_areas)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/${area}_*.cc)
  set(area_sources)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    if(name IN_LIST windows_unit_tests)
      list(APPEND area_sources ${source})
    endif()
  endforeach()
  if(area_sources)
    quorbar_unit_area(${area} "${area_sources}")
  endif()
endforeach()
