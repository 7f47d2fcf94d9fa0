# Installing and packaging: the library for host programmers (header, CMake package, pkg-config file),
# the two programs, the viewer's desktop entry and icon; a .deb on Linux and a zip on Windows (CPack).
# Every rule is guarded by its target, so a partial build still installs what it has.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(NX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Nexolink)
set(NX_PACKAGE_CONTACT "Arventa measuring suite team <suite@arventa.example>"
    CACHE STRING "Maintainer of the packages: name and e-mail address")

# ---- Nexolink ---------------------------------------------------------------------------------------
if(TARGET Nexolink)
  # libNexolink.so.1.0.0 with the soname libNexolink.so.1; the DLL keeps its plain name Nexolink.dll,
  # which the suite's Windows hosts load, and carries the version in its image header.
  if(WIN32)
    set_target_properties(Nexolink PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  else()
    set_target_properties(Nexolink PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()

  install(TARGETS Nexolink EXPORT NexolinkTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/nexolink.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(WIN32 AND EXISTS ${PROJECT_BINARY_DIR}/nexolink/Nexolink.def)
    # For hosts whose tools make their own import library (lib /def:Nexolink.def /machine:x86).
    install(FILES ${PROJECT_BINARY_DIR}/nexolink/Nexolink.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()

  # find_package(Nexolink) gives the imported target Nexolink::Nexolink. The package finds its files
  # relative to itself, so an installed tree may be moved or unpacked anywhere.
  install(EXPORT NexolinkTargets NAMESPACE Nexolink:: DESTINATION ${NX_CMAKE_PACKAGE_DIR})
  configure_package_config_file(${NX_PACKAGING_DIR}/NexolinkConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfig.cmake INSTALL_DESTINATION ${NX_CMAKE_PACKAGE_DIR})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfigVersion.cmake DESTINATION ${NX_CMAKE_PACKAGE_DIR})

  # The pkg-config file is relocatable in the same way: its prefix is the path from its own folder
  # (${pcfiledir}) back to the root of the installed tree. Install prefixes given only at install or
  # packaging time (cmake --install --prefix, CPack's staging folder) are therefore always right.
  file(RELATIVE_PATH NX_PC_PREFIX_FROM_PCFILEDIR /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" NX_PC_PREFIX_FROM_PCFILEDIR "${NX_PC_PREFIX_FROM_PCFILEDIR}")
  configure_file(${NX_PACKAGING_DIR}/nexolink.pc.in ${CMAKE_CURRENT_BINARY_DIR}/nexolink.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nexolink.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# ---- Programs -----------------------------------------------------------------------------------------
if(TARGET Filbind)
  install(TARGETS Filbind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(NX_BUILD_VIEWER)
  install(TARGETS Zeridodo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The desktop's menu entry and its icon (freedesktop names: the entry's Icon key names the file).
  install(FILES ${NX_PACKAGING_DIR}/arventa-zeridodo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${NX_PACKAGING_DIR}/arventa-zeridodo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# ---- Packages -----------------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME arventa)
set(CPACK_PACKAGE_VENDOR "Arventa")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shaft and force sensor suite: connection library, archive viewer")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Nexolink.dll, Filbind.exe, the header and the import library for the suite's Windows hosts.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Nexolink-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps finds the libraries the binaries link (Qt 6, QCustomPlot, the C++ run-time); the
  # viewer's SVG icons need Qt's SVG image plugin, which is loaded at run time and so is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(NX_BUILD_VIEWER)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
  endif()
  # The Python module arx is loaded by Debian's Python 3 and hands its data over as numpy arrays.
  if(TARGET arx_python)
    math(EXPR next_minor "${NX_PYTHON_MINOR} + 1")
    list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${NX_PYTHON_MAJOR}.${NX_PYTHON_MINOR})"
         "python3 (<< ${NX_PYTHON_MAJOR}.${next_minor})" "python3-numpy")
    list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  endif()
  # Filbind rebuilds the user's MIME database after registering the configuration-file type.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
  # libNexolink.so.1 needs a shlibs entry, for packages built against it, and the ldconfig trigger that
  # Debian asks of every package with a public library (CPack's maintainer scripts call ldconfig too).
  if(TARGET Nexolink)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs
      "libNexolink ${PROJECT_VERSION_MAJOR} ${CPACK_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  endif()
  # The first line of the control file's description is the summary above. The text ends with a line
  # break: CPack strips the blanks that start the last line, and with them the list's indentation.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Programs and the host library of a measuring suite for torque, force and mass
sensors.
 - libNexolink.so: the C library that the suite's acquisition program and its
   clients load: a TCP server and client connector, a data saver that records
   experiments into the archive, and a blocking byte-record queue; with its
   header, a CMake package and a pkg-config file for host programmers.
 - Zeridodo: a Qt viewer of the recorded archive, with tables and charts of
   every channel.
 - Filbind: registers the suite's configuration-file type.
")

  # Debian's documentation files: the copyright notice and the changelog, compressed as policy wants.
  set(NX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  find_program(NX_GZIP gzip)
  if(NX_GZIP)
    execute_process(COMMAND ${NX_GZIP} -9 -n -c ${NX_PACKAGING_DIR}/changelog
      OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${NX_DOC_DIR})
  endif()
  install(FILES ${NX_PACKAGING_DIR}/copyright DESTINATION ${NX_DOC_DIR})
endif()

include(CPack)
