// The dispatcher: finds the command a query text names (the explicit form,
// the first word, the default command) and calls it with its arguments.
#pragma once

#include "frame/dispatch_result.h"

namespace tarvex {

class CServerExtension;
class CRequestContext;

// The base behaviour of CServerExtension::DispatchCommand. Gives the request
// its response stream first (see StreamCreation); text is cut and decoded in
// place; commandText is the query string of a POST, null for a GET.
DispatchResult DispatchQuery(CServerExtension& extension, CRequestContext& context, char* text, char* commandText);

}  // namespace tarvex
