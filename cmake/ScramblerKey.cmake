# The twelve key words of the program record are fixed at build time.
# TARVEX_SCRAMBLER_KEY: twelve words, comma-separated, each decimal or 0x-hex.
set(TARVEX_DEFAULT_SCRAMBLER_KEY
    "0x2F6B8D13,0x91C4E07A,0x5D3A6F29,0xC81B4E95,0x3E7F02D6,0xA4596C1B,0x67D2B8F0,0x0B9E35A7,0xF1468C2E,0x82A7D953,0x4CE01B6F,0xD735A9C4"
    CACHE INTERNAL "Default key words of the program record")
set(TARVEX_SCRAMBLER_KEY "${TARVEX_DEFAULT_SCRAMBLER_KEY}" CACHE STRING
    "Twelve key words of the program record, comma-separated, decimal or 0x-hex")

include(${CMAKE_CURRENT_LIST_DIR}/ScramblerKeyParse.cmake)

tarvex_parse_key("${TARVEX_SCRAMBLER_KEY}" TARVEX_SCRAMBLER_KEY_WORDS)
set(TARVEX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/scrambler_key.h.in"
               "${TARVEX_GENERATED_DIR}/tarvex/scrambler_key.h" @ONLY)
add_library(tarvex_key INTERFACE)
target_include_directories(tarvex_key INTERFACE "${TARVEX_GENERATED_DIR}")
