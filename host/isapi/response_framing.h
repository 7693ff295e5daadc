// FrameAnswer turns what a module sent into one well-formed HTTP answer.
#pragma once
#include "host/http/answer.h"
#include "host/isapi/module_output.h"
#include "platform/isapi.h"

namespace tarvex::host {

// The status comes from the module's status line ("404 Not Found"; 200 when it
// gave none). Its header text and the writes after it form one stream: header
// lines up to the first empty line, the body after it; with no empty line the
// whole stream was header text and the body is empty. Content-Length,
// Transfer-Encoding and Connection are the host's to set and are dropped.
// A module that sent nothing and failed gets a 500 page.
HttpAnswer FrameAnswer(ModuleOutput output, DWORD extensionResult);

}  // namespace tarvex::host
