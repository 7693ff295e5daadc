# Clang links its sanitizer runtimes into programs only: a module built with
# them leaves the runtime's symbols to the program that loads it, so it
# cannot be linked with every symbol resolved.
set(TARVEX_MODULE_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(TARVEX_MODULE_NO_UNDEFINED "")
endif()
