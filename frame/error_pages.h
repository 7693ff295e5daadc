// The HTML page for a request that could not be dispatched, chosen by the
// request's HTTP status.
#pragma once

#include "frame/request_context.h"
#include "platform/isapi.h"

namespace tarvex {

class CServerExtension;

// The base behaviour of CServerExtension::HandleDispatchError: replaces the
// stream's content with the page of the status in the control block, built
// with the frame's own page pieces whatever a derived class replaces. False,
// and nothing written, when the request has no stream or the page's text
// cannot be loaded.
BOOL WriteErrorPage(CServerExtension& extension, CRequestContext& context);

}  // namespace tarvex
