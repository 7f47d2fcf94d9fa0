# Included right after project(), before any package search can include GNUInstallDirs.
# Debian's multiarch folder (lib/x86_64-linux-gnu) for every prefix, not only for /usr as GNUInstallDirs
# has it: the run-time package needs it to be Multi-Arch: same, and Debian's linker, pkg-config and CMake
# search /usr/local/lib/<tuple> as well. A build folder configured before this holds the old default "lib"
# in its cache; that value is moved once. A value given on the command line (-DCMAKE_INSTALL_LIBDIR=lib,
# untyped until GNUInstallDirs types it) stays, and so does any value given later.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT NX_MULTIARCH_LIBDIR_CHOSEN)
  get_property(nx_libdir_type CACHE CMAKE_INSTALL_LIBDIR PROPERTY TYPE)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR}
     OR ("$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib" AND NOT nx_libdir_type STREQUAL "UNINITIALIZED"))
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)" FORCE)
  endif()
  set(NX_MULTIARCH_LIBDIR_CHOSEN ON CACHE INTERNAL "")
endif()
unset(nx_libdir_type)
