# Tabulates one code page under Wine and compares the result with the table
# committed for the POSIX stand-in.
# -DWINE_RUN=... -DTABULATOR=... -DLOCALE=... -DTABLE=... -DOUTPUT=...
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${LOCALE} ${WINE_RUN} ${TABULATOR}
  OUTPUT_FILE ${OUTPUT}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvex-tabulate-code-page failed under ${LOCALE} (${status}): ${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${TABLE} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${TABLE} is not what Wine answers under ${LOCALE} (that is ${OUTPUT}); "
                      "regenerate it: LC_ALL=${LOCALE} ${WINE_RUN} ${TABULATOR} > ${TABLE}")
endif()
