# Cross build of the 64-bit Windows DLL with mingw-w64; tests run under
# 64-bit Wine. Every x86-64 processor has SSE2, so the compiler's defaults
# are the floor.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVEX_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
