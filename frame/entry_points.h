// The module exports these entry points for a host to call, with C linkage
// and undecorated names in the Windows export table.
#pragma once
#include "platform/isapi.h"

extern "C" {
TARVEX_EXPORT tarvex::BOOL TARVEX_WINAPI GetExtensionVersion(tarvex::HSE_VERSION_INFO* version);
TARVEX_EXPORT tarvex::DWORD TARVEX_WINAPI HttpExtensionProc(tarvex::EXTENSION_CONTROL_BLOCK* block);
TARVEX_EXPORT tarvex::BOOL TARVEX_WINAPI TerminateExtension(tarvex::DWORD flags);
}
