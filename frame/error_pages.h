// The error page is the HTML page for a request that could not be dispatched;
// the request's HTTP status chooses it.
#pragma once

#include "frame/request_context.h"
#include "platform/isapi.h"

namespace tarvex {

class CServerExtension;

// Implements the base behaviour of CServerExtension::HandleDispatchError: it
// replaces the stream's content with the page of the status in the control
// block, built with the frame's own page pieces whatever a derived class
// replaces. It returns false and writes nothing when the request has no
// stream or the page's text cannot be loaded.
BOOL WriteErrorPage(CServerExtension& extension, CRequestContext& context);

}  // namespace tarvex
