# GoogleTest: Debian's package on Linux; built from Debian's sources for the mingw cross build.
if(NX_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # googletest's own build defines the GTest:: aliases.
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# nx_add_gtest(name SOURCES ... LIBS ...): one test program, one ctest entry.
function(nx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # The helpers every test folder shares (a scratch folder of the test's own).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(WIN32)
    # The tests load Nexolink.dll from the build folder.
    add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
      $<TARGET_FILE:Nexolink> $<TARGET_FILE_DIR:${name}>)
  endif()
endfunction()
