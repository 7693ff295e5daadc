# Tests of the Windows build that need programs of the native build (a record
# made by the native tool, say) take them from this build tree.
set(TARVEX_NATIVE_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/native" CACHE PATH
    "Build tree of the native preset, whose programs tests of this build use")
