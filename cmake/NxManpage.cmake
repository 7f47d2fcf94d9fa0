# Makes one compressed manual page (cmake -P), either
#   from a program's --help: -DHELP2MAN= -DPROGRAM= -DNAME= -DWHATIS= -DVERSION= -DINCLUDE= -DEPOCH=
#   or from a page written by hand: -DSOURCE=
# and writes it to -DOUTPUT= (NAME.1.gz), compressed with gzip -9n.
if(DEFINED SOURCE)
  set(page ${SOURCE})
else()
  # The program names itself by the name it was started by: help2man runs it through a link of the
  # installed name, so that the synopsis shows that name.
  get_filename_component(folder ${OUTPUT} DIRECTORY)
  set(link ${folder}/bin/${NAME})
  file(MAKE_DIRECTORY ${folder}/bin)
  file(CREATE_LINK ${PROGRAM} ${link} SYMBOLIC)
  set(page ${folder}/${NAME}.1)
  set(options --no-info --section=1 --name=${WHATIS} --version-string=${VERSION} --output=${page})
  if(EXISTS ${INCLUDE})
    list(APPEND options --include=${INCLUDE})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=${EPOCH}
      ${HELP2MAN} ${options} ${link}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND gzip -9 -n -c ${page} OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
