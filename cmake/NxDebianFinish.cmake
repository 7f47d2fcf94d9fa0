# Finishes CPack's Debian packages where CPack (3.25) has no setting for what Debian wants:
#  - the field "Multi-Arch: same" of the packages named in CPACK_NX_MULTIARCH_SAME;
#  - no maintainer scripts that call ldconfig in a package that activates dpkg's ldconfig trigger (CPack
#    writes such a postinst and postrm for every library under /usr/lib, and lintian asks for the trigger).
# CPack runs it after making the packages and before copying them out (CPACK_POST_BUILD_SCRIPTS). A package
# that needs a change is unpacked with dpkg-deb, changed and packed again, its files owned by root.

# The maintainer scripts CPack writes for a library: "ldconfig" in a "configure" or "remove" branch.
set(ldconfig_only "^#!/bin/sh\n+set -e\n+if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n$")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]+)" _ "${control}")
  if(CMAKE_MATCH_2 IN_LIST CPACK_NX_MULTIARCH_SAME AND NOT control MATCHES "\nMulti-Arch:")
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+\n)" "\\1\\2Multi-Arch: same\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    set(changed TRUE)
  endif()

  if(EXISTS "${tree}/DEBIAN/triggers")
    file(READ "${tree}/DEBIAN/triggers" triggers)
    foreach(script IN ITEMS postinst postrm)
      if(triggers MATCHES "ldconfig" AND EXISTS "${tree}/DEBIAN/${script}")
        file(READ "${tree}/DEBIAN/${script}" text)
        if(text MATCHES "${ldconfig_only}")
          file(REMOVE "${tree}/DEBIAN/${script}")
          set(changed TRUE)
        endif()
      endif()
    endforeach()
  endif()

  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
