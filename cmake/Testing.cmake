# GoogleTest from Debian's sources, compiled by the same compiler as the code under test,
# so the Windows build gets a Windows gtest.
include(CTest)
if(BUILD_TESTING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
  # Everything the unit tests need and nothing else: the ThreadSanitizer build makes only this.
  add_custom_target(unit_tests)
endif()

# tessovi_add_test(NAME [WITH_DISPLAY] [SOURCES ...] [LIBRARIES ...] [LABELS ...])
# LABELS defaults to "unit"; tests that start real services say "integration".
# WITH_DISPLAY: under Wine, the binary shows windows on the run's display (scripts/test-windows.sh
# starts one for the whole run), alone: the wineserver is shared, and its windows would make other
# tests' dead window handles live.
# Native builds register every test case with CTest. Under Wine a process start is
# expensive, so a Windows test binary is one CTest test.
function(tessovi_add_test name)
  cmake_parse_arguments(arg "WITH_DISPLAY" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main GTest::gmock tessovi_warnings)
  if("unit" IN_LIST arg_LABELS)
    add_dependencies(unit_tests ${name})
  endif()
  if(CMAKE_CROSSCOMPILING AND arg_WITH_DISPLAY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" RUN_SERIAL TRUE)
  elseif(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
