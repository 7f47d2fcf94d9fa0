# Manual pages, section 1, for every installed program: made at build time from the program's own --help
# by help2man where the program has one (with the sections that --help lacks from packaging/man/NAME.h2m),
# written in roff beside the program where it has none. Installed compressed as Debian wants them
# (gzip -9n), into the package of their program. Included by NxInstall.cmake; not for Windows.
if(WIN32)
  return()
endif()
find_program(NX_HELP2MAN help2man)
if(NOT NX_HELP2MAN)
  message(WARNING "help2man not found: no manual pages for arx, arventa-acqsim and arventa-liveclient")
endif()

# Dated by the newest changelog entry, so that the pages are the same on every build (help2man and
# CMake's own time stamps both follow SOURCE_DATE_EPOCH).
file(STRINGS ${NX_PACKAGING_DIR}/changelog nx_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" nx_trailer "${nx_trailer}")
execute_process(COMMAND date -u -d "${nx_trailer}" +%s OUTPUT_VARIABLE NX_SOURCE_DATE_EPOCH
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(nx_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${NX_SOURCE_DATE_EPOCH})
string(TIMESTAMP NX_MANUAL_DATE "%B %Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${nx_saved_epoch}")

set(NX_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(nx_manpages)

# nx_help2man(TARGET NAME COMPONENT WHATIS): the page of program TARGET, installed as NAME.
function(nx_help2man target name component whatis)
  if(NOT NX_HELP2MAN OR NOT TARGET ${target})
    return()
  endif()
  set(page ${NX_MAN_DIR}/${name}.1.gz)
  set(include ${NX_PACKAGING_DIR}/man/${name}.h2m)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${NX_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${name}
      -DWHATIS=${whatis} -DVERSION=${PROJECT_VERSION} -DINCLUDE=${include} -DEPOCH=${NX_SOURCE_DATE_EPOCH}
      -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/NxManpage.cmake
    DEPENDS ${target} ${include} ${PROJECT_SOURCE_DIR}/cmake/NxManpage.cmake
    COMMENT "Manual page ${name}(1)" VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(nx_manpages ${nx_manpages} ${page} PARENT_SCOPE)
endfunction()

# nx_roff_manpage(SOURCE COMPONENT): a page written by hand, SOURCE.1.in.
function(nx_roff_manpage source component)
  get_filename_component(name ${source} NAME)
  configure_file(${source}.1.in ${NX_MAN_DIR}/${name}.1 @ONLY)
  set(page ${NX_MAN_DIR}/${name}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${NX_MAN_DIR}/${name}.1 -DOUTPUT=${page}
      -P ${PROJECT_SOURCE_DIR}/cmake/NxManpage.cmake
    DEPENDS ${NX_MAN_DIR}/${name}.1 ${PROJECT_SOURCE_DIR}/cmake/NxManpage.cmake
    COMMENT "Manual page ${name}(1)" VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(nx_manpages ${nx_manpages} ${page} PARENT_SCOPE)
endfunction()

nx_help2man(arx arx tools "list, show, check and export the experiments of a measurement archive")
nx_help2man(acqsim arventa-acqsim tools "record a simulated experiment through Nexolink and serve it live")
nx_help2man(liveclient arventa-liveclient tools "watch the live stream of the acquisition simulator")
if(TARGET Filbind)
  nx_roff_manpage(${PROJECT_SOURCE_DIR}/filbind/Filbind tools)
endif()
if(NX_BUILD_VIEWER)
  nx_roff_manpage(${PROJECT_SOURCE_DIR}/zeridodo/Zeridodo viewer)
endif()
add_custom_target(manpages ALL DEPENDS ${nx_manpages})
