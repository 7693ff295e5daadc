# Tests of the Windows build that need programs of the native build (a record
# made by the native tool, say) take them from this build tree.
set(TARVEX_NATIVE_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/native" CACHE PATH
    "Build tree of the native preset, whose programs tests of this build use")
# The 64-bit build compares its DLL and tool with the 32-bit build's, and
# packs that build's programs beside its own.
if(TARVEX_POINTER_BITS EQUAL 64)
  set(TARVEX_WIN32_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/win32" CACHE PATH
      "Build tree of the win32 preset, whose DLL and programs this 64-bit build compares with and packs")
endif()
