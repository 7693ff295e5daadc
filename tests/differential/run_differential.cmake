# The differential test of one code page: the same requests through
# TARVEX.dll under Wine and through a reference build, over the same web
# root, and the two transcripts compared byte for byte. The reference is the
# native build's tarvex.so (its web root's names as bytes; Wine converts them
# through the code page), or with REFERENCE_WINDOWS another Windows build's
# TARVEX.dll with its own driver, run in the same Wine prefix over the same
# web root: the 32-bit DLL beside the 64-bit one.
#
#   -DBUILD=<this build tree> -DNATIVE_BUILD=<native build tree> | -DREFERENCE_WINDOWS=<Windows build tree>
#   -DWINE_RUN=<wine-run.sh> -DDRIVER=<tarvex-differential-driver.exe> -DMODULE=<TARVEX.dll>
#   -DCODE_PAGE=932 -DLOCALE=ja_JP.UTF-8 -DSEED=932 -DCOUNT=20000 -DWORK=<scratch directory>
#
# CTest runs 20,000 requests per code page (TARVEX_DIFFERENTIAL_REQUESTS);
# the README gives the command for a million.
if(DEFINED REFERENCE_WINDOWS)
  set(reference_name "the other Windows build's TARVEX.dll")
  set(reference_build ${REFERENCE_WINDOWS})
  set(reference_driver ${REFERENCE_WINDOWS}/bin/tarvex-differential-driver.exe)
  set(reference_module ${REFERENCE_WINDOWS}/bin/TARVEX.dll)
else()
  set(reference_name tarvex.so)
  set(reference_build ${NATIVE_BUILD})
  set(reference_driver ${NATIVE_BUILD}/bin/tarvex-differential-driver)
  set(reference_module ${NATIVE_BUILD}/bin/tarvex.so)
endif()
foreach(program ${reference_driver} ${reference_module})
  if(NOT EXISTS ${program})
    if(DEFINED REFERENCE_WINDOWS)
      # The test command builds that tree first; a build of this tree alone
      # has nothing to compare with, which is not a pass.
      message(STATUS "SKIPPED: no ${program}; build the win32 preset into ${REFERENCE_WINDOWS} "
                     "(or point TARVEX_WIN32_BUILD_DIR at it) to compare the two DLLs")
      return()
    endif()
    message(FATAL_ERROR "The native half of the differential test is missing (${program}). Build the native "
                        "preset first: cmake --preset native -B build/native && cmake --build build/native")
  endif()
endforeach()
# Records made with other key words differ everywhere; say so instead.
set(key_header generated/tarvex/scrambler_key.h)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD}/${key_header} ${reference_build}/${key_header}
                RESULT_VARIABLE other_key)
if(other_key)
  message(FATAL_ERROR "${reference_build} was built with another TARVEX_SCRAMBLER_KEY than ${BUILD}")
endif()

# Wine's web root is Z: and the Unix path; the native one is as many
# characters long (the link n/a leads back to n), so that both builds count
# the same full path against the 260-character limit.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/w/www ${WORK}/n/www)
file(CREATE_LINK . ${WORK}/n/a SYMBOLIC)
string(REPLACE "/" "\\" wine_root "Z:${WORK}/w/www")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}): ${errors}")
  endif()
endfunction()

set(wine ${CMAKE_COMMAND} -E env LC_ALL=${LOCALE} ${WINE_RUN})
run("the web root under Wine" ${wine} ${DRIVER} fixture ${wine_root})
set(trees w)
if(DEFINED REFERENCE_WINDOWS)
  set(reference ${wine} ${reference_driver})
  set(reference_module Z:${reference_module})
  set(reference_root ${wine_root})
else()
  set(reference ${CMAKE_COMMAND} -E env TARVEX_CODEPAGE=${CODE_PAGE} ${reference_driver})
  set(reference_root ${WORK}/n/a/www)
  run("the native web root" ${reference} fixture ${reference_root})
  list(APPEND trees n)
endif()
# Wine makes no links; the same one goes into both web roots.
foreach(tree ${trees})
  file(CREATE_LINK ../elsewhere/inner ${WORK}/${tree}/www/scripts/link-dir SYMBOLIC)
endforeach()

string(TIMESTAMP started "%s")
run("TARVEX.dll under Wine" ${wine} ${DRIVER} run Z:${MODULE} ${wine_root} ${SEED} ${COUNT} ${WORK}/wine.txt)
string(TIMESTAMP between "%s")
run("${reference_name}" ${reference} run ${reference_module} ${reference_root} ${SEED} ${COUNT} ${WORK}/reference.txt)
string(TIMESTAMP finished "%s")
math(EXPR wine_seconds "${between} - ${started}")
math(EXPR reference_seconds "${finished} - ${between}")

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/wine.txt ${WORK}/reference.txt
                RESULT_VARIABLE differs)
if(NOT differs)
  message(STATUS "code page ${CODE_PAGE}: ${COUNT} requests, seed ${SEED}, transcripts identical "
                 "(${MODULE} ${wine_seconds} s, ${reference_name} ${reference_seconds} s)")
  return()
endif()

# Count the requests that differ, and spell out the first of them on both builds.
file(STRINGS ${WORK}/wine.txt wine_lines)
file(STRINGS ${WORK}/reference.txt reference_lines)
list(LENGTH wine_lines wine_count)
list(LENGTH reference_lines reference_count)
set(mismatches 0)
set(first "")
math(EXPR last "${wine_count} - 1")
foreach(i RANGE ${last})
  list(GET wine_lines ${i} wine_line)
  if(i LESS reference_count)
    list(GET reference_lines ${i} reference_line)
  else()
    set(reference_line "")
  endif()
  if(NOT wine_line STREQUAL reference_line)
    math(EXPR mismatches "${mismatches} + 1")
    if(first STREQUAL "")
      string(REGEX MATCH "^[0-9]+" first "${wine_line}")
      set(first_line "${wine_line} / ${reference_line}")
    endif()
  endif()
endforeach()
if(first STREQUAL "")
  message(FATAL_ERROR "code page ${CODE_PAGE}: the transcripts differ (${wine_count} and ${reference_count} lines): "
                      "${first_line}")
endif()
math(EXPR until "${first} + 1")
run("TARVEX.dll under Wine" ${wine} ${DRIVER} run Z:${MODULE} ${wine_root} ${SEED} ${until} ${WORK}/wine-first.txt
    ${first})
run("${reference_name}" ${reference} run ${reference_module} ${reference_root} ${SEED} ${until}
    ${WORK}/reference-first.txt ${first})
file(READ ${WORK}/wine-first.txt wine_first)
file(READ ${WORK}/reference-first.txt reference_first)
message(FATAL_ERROR "code page ${CODE_PAGE}: ${mismatches} of ${COUNT} requests answered differently. "
                    "The first, by ${MODULE}:\n${wine_first}\nand by ${reference_name}:\n${reference_first}")
