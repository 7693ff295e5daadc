# Windows programs built here run under Wine, in a prefix inside the build
# tree: a 32-bit prefix for the 32-bit build, a 64-bit one for the 64-bit
# build. Debian's wine command starts the 32-bit loader whenever it is
# installed, so the 64-bit build names the 64-bit loader itself.
if(TARVEX_POINTER_BITS EQUAL 64)
  set(TARVEX_WINEARCH win64)
  find_program(TARVEX_WINE NAMES wine64 PATHS /usr/lib/wine REQUIRED)
else()
  set(TARVEX_WINEARCH win32)
  find_program(TARVEX_WINE NAMES wine REQUIRED)
endif()
find_program(TARVEX_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
set(TARVEX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
# Wine takes the ANSI code page from LC_ALL and converts file names to the
# locale's character set: the locales of the code pages the tests use are
# made here, in the build tree, so that nothing needs installing by hand.
find_program(TARVEX_LOCALEDEF NAMES localedef REQUIRED)
set(TARVEX_LOCALES "${CMAKE_BINARY_DIR}/locales")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
               WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
