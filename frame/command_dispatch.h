// The dispatcher finds the command a query text names (by the explicit form,
// the first word or the default command) and calls it with its arguments.
#pragma once

#include "frame/dispatch_result.h"

namespace tarvex {

class CServerExtension;
class CRequestContext;

// Implements the base behaviour of CServerExtension::DispatchCommand. It
// gives the request its response stream first (see StreamCreation) and cuts
// and decodes text in place; commandText is the query string of a POST, null
// for a GET.
DispatchResult DispatchQuery(CServerExtension& extension, CRequestContext& context, char* text, char* commandText);

}  // namespace tarvex
