// These functions answer the server variables that a module asks for
// through GetServerVariable.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/isapi/request_facts.h"

namespace tarvex::host {

// The value of the variable (names are matched without regard to case), or
// none when the host does not know it. HTTP_<NAME> is the request header NAME
// with '_' for '-' (the facts hold no header whose name has a '_' of its own,
// so no two headers meet under one name); repeated headers are joined with ", ".
std::optional<std::string> ServerVariable(const RequestFacts& facts, std::string_view name);

// The value of a request header (name matched without regard to case), joined like above.
std::optional<std::string> HeaderValue(const RequestFacts& facts, std::string_view name);

}  // namespace tarvex::host
