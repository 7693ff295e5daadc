// The ISAPI records as the frame declares them must match the host's.
#include <windows.h>
#include <httpext.h>

#include <cstddef>

#include "platform/isapi.h"

namespace {

#define TARVEX_SAME_FIELD(record, field)                                                  \
  static_assert(offsetof(tarvex::record, field) == offsetof(::record, field), #field);   \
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

static_assert(tarvex::HSE_STATUS_SUCCESS == HSE_STATUS_SUCCESS);
static_assert(tarvex::HSE_STATUS_SUCCESS_AND_KEEP_CONN == HSE_STATUS_SUCCESS_AND_KEEP_CONN);
static_assert(tarvex::HSE_STATUS_PENDING == HSE_STATUS_PENDING);
static_assert(tarvex::HSE_STATUS_ERROR == HSE_STATUS_ERROR);
static_assert(tarvex::HSE_REQ_SEND_RESPONSE_HEADER == HSE_REQ_SEND_RESPONSE_HEADER);
static_assert(tarvex::HSE_TERM_ADVISORY_UNLOAD == HSE_TERM_ADVISORY_UNLOAD);
static_assert(tarvex::HSE_TERM_MUST_UNLOAD == HSE_TERM_MUST_UNLOAD);
static_assert(tarvex::HSE_LOG_BUFFER_LEN == HSE_LOG_BUFFER_LEN);
static_assert(tarvex::HSE_MAX_EXT_DLL_NAME_LEN == HSE_MAX_EXT_DLL_NAME_LEN);

}  // namespace
