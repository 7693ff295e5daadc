# cmake -DKEY=... -P parse_key.cmake: prints the parsed words or fails as configuration would.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScramblerKeyParse.cmake)
tarvex_parse_key("${KEY}" words)
message(STATUS "words: ${words}")
