// These declarations lay out the ISAPI extension interface as the host web
// server does. The Windows build checks the layout against the toolchain's
// <httpext.h>.
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define TARVEX_WINAPI __stdcall
#define TARVEX_EXPORT
#else
#define TARVEX_WINAPI
#define TARVEX_EXPORT __attribute__((visibility("default")))
#endif

namespace tarvex {

using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using HCONN = void*;
using LPSTR = char*;
using LPBYTE = unsigned char*;
using LPVOID = void*;
using LPDWORD = DWORD*;

inline constexpr DWORD HSE_STATUS_SUCCESS = 1;
inline constexpr DWORD HSE_STATUS_SUCCESS_AND_KEEP_CONN = 2;
inline constexpr DWORD HSE_STATUS_PENDING = 3;
inline constexpr DWORD HSE_STATUS_ERROR = 4;

inline constexpr DWORD HSE_REQ_SEND_RESPONSE_HEADER = 3;

inline constexpr DWORD HSE_TERM_ADVISORY_UNLOAD = 1;
inline constexpr DWORD HSE_TERM_MUST_UNLOAD = 2;

inline constexpr int HSE_LOG_BUFFER_LEN = 80;
inline constexpr int HSE_MAX_EXT_DLL_NAME_LEN = 256;

// A host reports this error for a client that went away (Winsock's
// WSAECONNRESET).
inline constexpr DWORD kConnectionReset = 10054;

struct HSE_VERSION_INFO {
  DWORD dwExtensionVersion;
  char lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN];
};

struct EXTENSION_CONTROL_BLOCK {
  DWORD cbSize;
  DWORD dwVersion;
  HCONN ConnID;
  DWORD dwHttpStatusCode;
  char lpszLogData[HSE_LOG_BUFFER_LEN];
  LPSTR lpszMethod;
  LPSTR lpszQueryString;
  LPSTR lpszPathInfo;
  LPSTR lpszPathTranslated;
  DWORD cbTotalBytes;
  DWORD cbAvailable;
  LPBYTE lpbData;
  LPSTR lpszContentType;
  BOOL(TARVEX_WINAPI* GetServerVariable)(HCONN ConnID, LPSTR lpszVariableName, LPVOID lpvBuffer, LPDWORD lpdwSize);
  BOOL(TARVEX_WINAPI* WriteClient)(HCONN ConnID, LPVOID Buffer, LPDWORD lpdwBytes, DWORD dwReserved);
  BOOL(TARVEX_WINAPI* ReadClient)(HCONN ConnID, LPVOID lpvBuffer, LPDWORD lpdwSize);
  BOOL(TARVEX_WINAPI* ServerSupportFunction)(HCONN hConn, DWORD dwHSERequest, LPVOID lpvBuffer, LPDWORD lpdwSize,
                                             LPDWORD lpdwDataType);
};

// A host looks up these three entry points in a loaded module.
using GetExtensionVersionFn = BOOL(TARVEX_WINAPI*)(HSE_VERSION_INFO* pVer);
using HttpExtensionProcFn = DWORD(TARVEX_WINAPI*)(EXTENSION_CONTROL_BLOCK* pECB);
using TerminateExtensionFn = BOOL(TARVEX_WINAPI*)(DWORD dwFlags);

}  // namespace tarvex
