# Installing and packaging. Every installed file belongs to one of five components, and on Linux each
# component is a Debian package of its own (CPack's DEB generator):
#   library      libnexolink1       libNexolink.so.1 and its soname link
#   development  libnexolink-dev    nexolink.h, the libNexolink.so link, the CMake package, nexolink.pc
#   viewer       arventa-zeridodo   Zeridodo, its desktop entry, icon and AppStream metadata
#   tools        arventa-tools      Filbind, arx with its bash completion, the simulator and live client
#   python       python3-arx        the Python module arx
# On Windows all of them go into one zip for the suite's Windows hosts.
# Every rule is guarded by its target, so a partial build still installs what it has.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(NX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Nexolink)
set(NX_PACKAGE_CONTACT "Arventa measuring suite team <suite@arventa.example>"
    CACHE STRING "Maintainer of the packages: name and e-mail address")
# The project's site; it publishes the repository's docs/ folder under docs/ (the AppStream metadata
# links its screenshot there).
set(NX_HOMEPAGE https://arventa.example/suite/)

# ---- Nexolink ---------------------------------------------------------------------------------------
if(TARGET Nexolink)
  # libNexolink.so.1.0.0 with the soname libNexolink.so.1; the DLL keeps its plain name Nexolink.dll,
  # which the suite's Windows hosts load, and carries the version in its image header.
  if(WIN32)
    set_target_properties(Nexolink PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  else()
    set_target_properties(Nexolink PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()

  # The library and its soname link are the run-time package; the plain libNexolink.so link, which only
  # the linker looks for, and the import library are for host programmers.
  install(TARGETS Nexolink EXPORT NexolinkTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/nexolink.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development)
  if(WIN32 AND EXISTS ${PROJECT_BINARY_DIR}/nexolink/Nexolink.def)
    # For hosts whose tools make their own import library (lib /def:Nexolink.def /machine:x86).
    install(FILES ${PROJECT_BINARY_DIR}/nexolink/Nexolink.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT development)
  endif()

  # find_package(Nexolink) gives the imported target Nexolink::Nexolink. The package finds its files
  # relative to itself, so an installed tree may be moved or unpacked anywhere.
  install(EXPORT NexolinkTargets NAMESPACE Nexolink:: DESTINATION ${NX_CMAKE_PACKAGE_DIR} COMPONENT development)
  configure_package_config_file(${NX_PACKAGING_DIR}/NexolinkConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfig.cmake INSTALL_DESTINATION ${NX_CMAKE_PACKAGE_DIR})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/NexolinkConfigVersion.cmake DESTINATION ${NX_CMAKE_PACKAGE_DIR}
    COMPONENT development)

  # The pkg-config file is relocatable in the same way: its prefix is the path from its own folder
  # (${pcfiledir}) back to the root of the installed tree. Install prefixes given only at install or
  # packaging time (cmake --install --prefix, CPack's staging folder) are therefore always right.
  file(RELATIVE_PATH NX_PC_PREFIX_FROM_PCFILEDIR /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" NX_PC_PREFIX_FROM_PCFILEDIR "${NX_PC_PREFIX_FROM_PCFILEDIR}")
  configure_file(${NX_PACKAGING_DIR}/nexolink.pc.in ${CMAKE_CURRENT_BINARY_DIR}/nexolink.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nexolink.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endif()

# ---- Programs -----------------------------------------------------------------------------------------
foreach(program IN ITEMS Filbind arx)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
if(NOT WIN32)
  # The acquisition simulator and the live client, under names that say whose they are: "acqsim" and
  # "liveclient" are too general for the system's program folder. They name themselves by the name they
  # were started by. The rename follows the target's own rule, which has stripped the program and
  # removed its build run path.
  foreach(program IN ITEMS acqsim liveclient)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/arventa-${program}\")" COMPONENT tools)
  endforeach()
  install(FILES ${NX_PACKAGING_DIR}/arx.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME arx COMPONENT tools)
endif()
if(NX_BUILD_VIEWER)
  install(TARGETS Zeridodo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewer)
  # The desktop's menu entry and its icon (freedesktop names: the entry's Icon key names the file), and
  # the AppStream metadata that software centres show.
  install(FILES ${NX_PACKAGING_DIR}/arventa-zeridodo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT viewer)
  install(FILES ${NX_PACKAGING_DIR}/arventa-zeridodo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT viewer)
  install(FILES ${NX_PACKAGING_DIR}/example.arventa.zeridodo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT viewer)
endif()
if(TARGET arx_python)
  # Debian's own folder of Python 3 modules, which every Python 3 version of Debian searches.
  install(TARGETS arx_python LIBRARY DESTINATION lib/python3/dist-packages COMPONENT python)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/NxManpages.cmake)

# ---- Packages -----------------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME arventa)
set(CPACK_PACKAGE_VENDOR "Arventa")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${NX_HOMEPAGE})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Nexolink.dll, Filbind.exe, arx.exe, the header and the import library for the suite's Windows hosts.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shaft and force sensor suite: connection library, tools")
  set(CPACK_PACKAGE_FILE_NAME Nexolink-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/NxDebian.cmake)
endif()

include(CPack)
