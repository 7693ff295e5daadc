# Checks the built TARVEX.dll as a Windows host sees it: its export table,
# what it imports, and its resources.
# cmake -DDLL=... -DOBJDUMP=... -DWINDRES=... -P check_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(failures "")

string(REGEX MATCH "\nName[ \t]+[0-9a-fA-F]+ ([^\n]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "TARVEX.dll")
  list(APPEND failures "export table names the library '${CMAKE_MATCH_1}', not TARVEX.dll")
endif()

string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [A-Za-z_@0-9]+" rows "${headers}")
set(exports "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".*\\] " "" name "${row}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "GetExtensionVersion;HttpExtensionProc;TerminateExtension")
  list(APPEND failures "exports are '${exports}', not the three undecorated entry points")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
set(allowed kernel32.dll user32.dll advapi32.dll msvcrt.dll)
set(seen "")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND seen "${dll}")
  list(FIND allowed "${dll}" index)
  if(index EQUAL -1)
    list(APPEND failures "imports ${dll}, which is not a Windows system DLL")
  endif()
endforeach()
if(seen STREQUAL "")
  list(APPEND failures "no import table found")
endif()

execute_process(COMMAND ${WINDRES} -i ${DLL} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(APPEND failures "windres cannot read the resources")
endif()
foreach(wanted
    "102, \"tarvex Extension\""
    "62161, \"<HEAD><TITLE>HTTP Error %d</TITLE></HEAD>\""
    "62168, \"<BODY><H1>NOT IMPLEMENTED</H1>"
    "FILEVERSION 1, 0, 0, 1"
    "PRODUCTVERSION 1, 0, 0, 1"
    "FILETYPE 0x2"
    "BLOCK \"040904B0\""
    "VALUE \"FileDescription\", \"tarvex Internet Server Extension Module\""
    "VALUE \"ProductName\", \"tarvex Internet Server Extension\""
    "VALUE \"InternalName\", \"TARVEX\""
    "VALUE \"OriginalFilename\", \"TARVEX.DLL\"")
  string(FIND "${resources}" "${wanted}" at)
  if(at EQUAL -1)
    list(APPEND failures "resources lack: ${wanted}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "TARVEX.dll:\n  ${text}")
endif()
message(STATUS "TARVEX.dll: name, exports ${exports}, imports ${seen}, string table and version resource as expected")
