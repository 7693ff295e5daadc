// The ISAPI records as the frame declares them must match the host's; this
// file checks that they do.
#include <windows.h>
#include <httpext.h>

#include <cstddef>

// <httpext.h> gives its constants as macros, which would rewrite the names
// isapi.h declares; keep the host's values and drop the macros.
namespace host {
constexpr DWORD kStatusSuccess = HSE_STATUS_SUCCESS;
constexpr DWORD kStatusSuccessAndKeepConn = HSE_STATUS_SUCCESS_AND_KEEP_CONN;
constexpr DWORD kStatusPending = HSE_STATUS_PENDING;
constexpr DWORD kStatusError = HSE_STATUS_ERROR;
constexpr DWORD kSendResponseHeader = HSE_REQ_SEND_RESPONSE_HEADER;
constexpr DWORD kTermAdvisoryUnload = HSE_TERM_ADVISORY_UNLOAD;
constexpr DWORD kTermMustUnload = HSE_TERM_MUST_UNLOAD;
constexpr int kLogBufferLength = HSE_LOG_BUFFER_LEN;
constexpr int kMaxExtensionNameLength = HSE_MAX_EXT_DLL_NAME_LEN;
}  // namespace host
#undef HSE_STATUS_SUCCESS
#undef HSE_STATUS_SUCCESS_AND_KEEP_CONN
#undef HSE_STATUS_PENDING
#undef HSE_STATUS_ERROR
#undef HSE_REQ_SEND_RESPONSE_HEADER
#undef HSE_TERM_ADVISORY_UNLOAD
#undef HSE_TERM_MUST_UNLOAD
#undef HSE_LOG_BUFFER_LEN
#undef HSE_MAX_EXT_DLL_NAME_LEN

#include "platform/isapi.h"

namespace {

#define TARVEX_SAME_FIELD(record, field)                                                \
  static_assert(offsetof(tarvex::record, field) == offsetof(::record, field), #field); \
  static_assert(sizeof(tarvex::record::field) == sizeof(::record::field), #field)

static_assert(sizeof(tarvex::HSE_VERSION_INFO) == sizeof(::HSE_VERSION_INFO));
TARVEX_SAME_FIELD(HSE_VERSION_INFO, dwExtensionVersion);
TARVEX_SAME_FIELD(HSE_VERSION_INFO, lpszExtensionDesc);

static_assert(sizeof(tarvex::EXTENSION_CONTROL_BLOCK) == sizeof(::EXTENSION_CONTROL_BLOCK));
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, cbSize);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, dwVersion);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, ConnID);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, dwHttpStatusCode);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpszLogData);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpszMethod);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpszQueryString);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpszPathInfo);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpszPathTranslated);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, cbTotalBytes);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, cbAvailable);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpbData);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, lpszContentType);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, GetServerVariable);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, WriteClient);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, ReadClient);
TARVEX_SAME_FIELD(EXTENSION_CONTROL_BLOCK, ServerSupportFunction);

#undef TARVEX_SAME_FIELD

static_assert(tarvex::HSE_STATUS_SUCCESS == host::kStatusSuccess);
static_assert(tarvex::HSE_STATUS_SUCCESS_AND_KEEP_CONN == host::kStatusSuccessAndKeepConn);
static_assert(tarvex::HSE_STATUS_PENDING == host::kStatusPending);
static_assert(tarvex::HSE_STATUS_ERROR == host::kStatusError);
static_assert(tarvex::HSE_REQ_SEND_RESPONSE_HEADER == host::kSendResponseHeader);
static_assert(tarvex::HSE_TERM_ADVISORY_UNLOAD == host::kTermAdvisoryUnload);
static_assert(tarvex::HSE_TERM_MUST_UNLOAD == host::kTermMustUnload);
static_assert(tarvex::HSE_LOG_BUFFER_LEN == host::kLogBufferLength);
static_assert(tarvex::HSE_MAX_EXT_DLL_NAME_LEN == host::kMaxExtensionNameLength);

}  // namespace
