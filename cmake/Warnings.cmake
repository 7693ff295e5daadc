# One place for the warning set every target of ours uses.
add_library(tarvex_warnings INTERFACE)
if(MSVC)
  target_compile_options(tarvex_warnings INTERFACE /W4)
else()
  target_compile_options(tarvex_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-unused-parameter)
endif()
