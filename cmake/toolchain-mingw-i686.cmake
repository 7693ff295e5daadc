# Cross build of the 32-bit Windows DLL with mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARVEX_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
# SSE2 is the floor: every processor Windows runs on since Windows 8 has it,
# and it is MSVC's own default for 32-bit code. Without it the module's
# vector searches fall back to byte-at-a-time code. Floating point stays on
# the x87 unit (no -mfpmath=sse), so its conversions do not change.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
