# The Debian packages, one per install component, with Debian's names and relations. Included by
# NxInstall.cmake before CPack. Dependencies on other Debian packages come from dpkg-shlibdeps and from
# the Python the module was built for; only what no tool can see (a plugin or a library loaded at run time)
# is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Relations between the suite's own packages are exact: they come from one build.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Each package's first description line is its own summary (CPack would put the project's summary,
# CPACK_PACKAGE_DESCRIPTION_SUMMARY, before every one of them).

# The description shared by every package, after its summary and before its own paragraph. Each text
# ends with a line break: CPack strips the blanks that start the last line, and with them a list's indent.
set(nx_about "The Arventa measuring suite reads torque, force and mass sensors, records
experiments into an archive and serves the measurements to client programs.
.
")
set(nx_library_about "${nx_about}Nexolink is the suite's C library: a TCP server and client connector, a data
saver that records experiments into the archive, and a blocking byte-record
queue. The acquisition program and its clients load it.
.
")

set(components)
macro(nx_deb_package component name section)
  string(TOUPPER ${component} upper)
  list(APPEND components ${component})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
  # Debian's documentation files in every package: the copyright notice and the changelog, which
  # policy wants compressed (gzip -9n: the same bytes on every build and architecture).
  install(FILES ${NX_PACKAGING_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endmacro()

execute_process(COMMAND gzip -9 -n -c ${NX_PACKAGING_DIR}/changelog
  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NX_PACKAGING_DIR}/changelog)

# ---- libnexolink1 and libnexolink-dev ------------------------------------------------------------------
if(TARGET Nexolink)
  nx_deb_package(library libnexolink${PROJECT_VERSION_MAJOR} libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Nexolink library of the Arventa measuring suite
${nx_library_about}This package contains the shared library.
")
  # Its shlibs file, for packages built against it: "libNexolink 1 libnexolink1 (>= 1.0.0)". (CPack's
  # own CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS looks at the shared objects of every package and warns
  # about the Python module, which has no soname, as a module should not.)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs "libNexolink ${PROJECT_VERSION_MAJOR} \
${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
  # The linker cache is refreshed by dpkg's ldconfig trigger, as Debian asks of a public library;
  # NxDebianFinish.cmake drops the maintainer scripts that CPack writes to call ldconfig instead.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/shlibs
    ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The library lies in the multiarch folder and its shared files are the same on every architecture,
  # so that the i386 and the amd64 library can be installed side by side. CPack has no field for that;
  # NxDebianFinish.cmake adds it.
  set(CPACK_NX_MULTIARCH_SAME ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME})

  nx_deb_package(development libnexolink-dev libdevel)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Nexolink library of the Arventa measuring suite - development files
${nx_library_about}This package contains what host programmers build with: the header nexolink.h,
the CMake package (find_package(Nexolink)) and the pkg-config file nexolink.pc.
")
endif()

# ---- arventa-zeridodo ------------------------------------------------------------------------------------
if(NX_BUILD_VIEWER)
  nx_deb_package(viewer arventa-zeridodo science)
  # The toolbar's SVG icons need Qt's SVG image plugin, which Qt loads at run time.
  set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS libqt6svg6)
  set(CPACK_DEBIAN_VIEWER_DESCRIPTION "viewer of the Arventa measuring suite's experiment archive
${nx_about}Zeridodo opens an experiment of the archive and shows every recorded channel
in a window of its own: a table of its samples and a chart of torque (or
force, mass), speed and power against time, with the experiment's events.
")
endif()

# ---- arventa-tools -----------------------------------------------------------------------------------------
nx_deb_package(tools arventa-tools science)
# The simulator and the live client load libNexolink.so.1 at run time, which dpkg-shlibdeps cannot see.
set(CPACK_COMPONENT_TOOLS_DEPENDS library)
# Filbind rebuilds the user's MIME database after registering the configuration-file type.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS shared-mime-info)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tools of the Arventa measuring suite
${nx_about}This package contains:
 - arx: lists, shows, checks and exports (CSV, HDF5) the experiments of an
   archive;
 - Filbind: registers the suite's configuration-file type (.kfx);
 - arventa-acqsim: records a simulated experiment through Nexolink and serves
   it live to clients;
 - arventa-liveclient: watches such a live stream.
")

# ---- python3-arx -------------------------------------------------------------------------------------------
if(TARGET arx_python)
  nx_deb_package(python python3-arx python)
  # What dh_python3 writes for an extension module built for one Python 3 version: that version, from
  # its first pre-release on, and nothing from the next one on (the module's file name carries the ABI).
  math(EXPR next_minor "${NX_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${NX_PYTHON_MAJOR}.${NX_PYTHON_MINOR}~), \
python3 (<< ${NX_PYTHON_MAJOR}.${next_minor}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python 3 module for the Arventa measuring suite's archive
${nx_about}The module arx opens the experiments of an archive and hands their channels
over as numpy arrays, with the statistics and the data-quality check of the
command-line tool arx.
")
endif()

set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/NxDebianFinish.cmake)
