# Checks the built TARVEX.dll as a Windows host sees it: its processor, its
# export table, what it imports, and its resources. BITS is 32 or 64.
# cmake -DDLL=... -DBITS=... -DOBJDUMP=... -DWINDRES=... -P check_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(failures "")

# A host loads a DLL of its own processor only: the 32-bit one is PE32 for
# i386, the 64-bit one PE32+ for x86-64. The 32-bit DLL is for the Win32 API
# (VOS__WINDOWS32, 0x4); the 64-bit one for the Win32 API on Windows NT
# (VOS_NT_WINDOWS32, 0x40004), the only system that runs it.
if(BITS EQUAL 64)
  set(format pei-x86-64)
  set(magic "020b\t(PE32+)")
  set(file_os 0x40004)
elseif(BITS EQUAL 32)
  set(format pei-i386)
  set(magic "010b\t(PE32)")
  set(file_os 0x4)
else()
  message(FATAL_ERROR "BITS must be 32 or 64, not '${BITS}'")
endif()
string(REGEX MATCH "file format ([^\n]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL format)
  list(APPEND failures "file format '${CMAKE_MATCH_1}', not ${format}")
endif()
string(REGEX MATCH "\nMagic\t+([^\n]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL magic)
  list(APPEND failures "optional header magic '${CMAKE_MATCH_1}', not '${magic}'")
endif()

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
    "FILEOS ${file_os}\n"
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
message(STATUS "TARVEX.dll: ${format}, ${magic}, exports ${exports}, imports ${seen}, string table and version resource (FILEOS ${file_os}) as expected")
