# The differential test of one code page: the same requests through the
# native build's tarvex.so and through TARVEX.dll under Wine, over the same
# web root (its names as bytes natively, converted through the code page by
# Wine), and the two transcripts compared byte for byte.
#
#   -DNATIVE_BUILD=<native build tree> -DWINE_RUN=<wine-run.sh>
#   -DDRIVER=<tarvex-differential-driver.exe> -DMODULE=<TARVEX.dll>
#   -DCODE_PAGE=932 -DLOCALE=ja_JP.UTF-8 -DSEED=932 -DCOUNT=20000 -DWORK=<scratch directory>
#
# CTest runs 20,000 requests per code page (TARVEX_DIFFERENTIAL_REQUESTS);
# the README gives the command for a million.
set(native_driver ${NATIVE_BUILD}/bin/tarvex-differential-driver)
set(native_module ${NATIVE_BUILD}/bin/tarvex.so)
foreach(program ${native_driver} ${native_module})
  if(NOT EXISTS ${program})
    message(FATAL_ERROR "The native half of the differential test is missing (${program}). Build the native "
                        "preset first: cmake --preset native -B build/native && cmake --build build/native")
  endif()
endforeach()

# Wine's web root is Z: and the Unix path; the native one is as many
# characters long (the link n/a leads back to n), so that both builds count
# the same full path against the 260-character limit.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/w/www ${WORK}/n/www)
file(CREATE_LINK . ${WORK}/n/a SYMBOLIC)
set(native_root ${WORK}/n/a/www)
string(REPLACE "/" "\\" wine_root "Z:${WORK}/w/www")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}): ${errors}")
  endif()
endfunction()

set(wine ${CMAKE_COMMAND} -E env LC_ALL=${LOCALE} ${WINE_RUN} ${DRIVER})
set(native ${CMAKE_COMMAND} -E env TARVEX_CODEPAGE=${CODE_PAGE} ${native_driver})
run("the web root under Wine" ${wine} fixture ${wine_root})
run("the native web root" ${native} fixture ${native_root})
# Wine makes no links; the same one goes into both web roots.
foreach(tree w n)
  file(CREATE_LINK ../elsewhere/inner ${WORK}/${tree}/www/scripts/link-dir SYMBOLIC)
endforeach()

string(TIMESTAMP started "%s")
run("TARVEX.dll under Wine" ${wine} run Z:${MODULE} ${wine_root} ${SEED} ${COUNT} ${WORK}/wine.txt)
string(TIMESTAMP between "%s")
run("tarvex.so" ${native} run ${native_module} ${native_root} ${SEED} ${COUNT} ${WORK}/native.txt)
string(TIMESTAMP finished "%s")
math(EXPR wine_seconds "${between} - ${started}")
math(EXPR native_seconds "${finished} - ${between}")

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/wine.txt ${WORK}/native.txt RESULT_VARIABLE differs)
if(NOT differs)
  message(STATUS "code page ${CODE_PAGE}: ${COUNT} requests, seed ${SEED}, transcripts identical "
                 "(Wine ${wine_seconds} s, native ${native_seconds} s)")
  return()
endif()

# Count the requests that differ, and spell out the first of them on both builds.
file(STRINGS ${WORK}/wine.txt wine_lines)
file(STRINGS ${WORK}/native.txt native_lines)
list(LENGTH wine_lines wine_count)
list(LENGTH native_lines native_count)
set(mismatches 0)
set(first "")
math(EXPR last "${wine_count} - 1")
foreach(i RANGE ${last})
  list(GET wine_lines ${i} wine_line)
  if(i LESS native_count)
    list(GET native_lines ${i} native_line)
  else()
    set(native_line "")
  endif()
  if(NOT wine_line STREQUAL native_line)
    math(EXPR mismatches "${mismatches} + 1")
    if(first STREQUAL "")
      string(REGEX MATCH "^[0-9]+" first "${wine_line}")
      set(first_line "${wine_line} / ${native_line}")
    endif()
  endif()
endforeach()
if(first STREQUAL "")
  message(FATAL_ERROR "code page ${CODE_PAGE}: the transcripts differ (${wine_count} and ${native_count} lines): "
                      "${first_line}")
endif()
math(EXPR until "${first} + 1")
run("TARVEX.dll under Wine" ${wine} run Z:${MODULE} ${wine_root} ${SEED} ${until} ${WORK}/wine-first.txt ${first})
run("tarvex.so" ${native} run ${native_module} ${native_root} ${SEED} ${until} ${WORK}/native-first.txt ${first})
file(READ ${WORK}/wine-first.txt wine_first)
file(READ ${WORK}/native-first.txt native_first)
message(FATAL_ERROR "code page ${CODE_PAGE}: ${mismatches} of ${COUNT} requests answered differently. "
                    "The first, under Wine:\n${wine_first}\nand natively:\n${native_first}")
