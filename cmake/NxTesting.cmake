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

# nx_add_gtest(name SOURCES ... LIBS ...): one test program, one ctest entry. Each label also gets a build
# target of its own (tests_library, tests_viewer, ...), so that a build flavour that runs one label only
# builds only those programs.
function(nx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # The helpers every test folder shares (a scratch folder of the test's own, the test sizes).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  foreach(label IN LISTS ARG_LABELS)
    if(NOT TARGET tests_${label})
      add_custom_target(tests_${label})
    endif()
    add_dependencies(tests_${label} ${name})
  endforeach()
  if(WIN32)
    # The C runtime buffers a pipe fully; unbuffered, a test that hangs or crashes under Wine still shows
    # what it printed before.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/Unbufferedoutput.cpp)
    # The tests load Nexolink.dll from the build folder.
    add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
      $<TARGET_FILE:Nexolink> $<TARGET_FILE_DIR:${name}>)
  endif()
endfunction()
