// The request target as the host works with it: the module's URL, the path
// info below it, and the path info as a file name under the web root.
#pragma once
#include <string>
#include <string_view>

namespace tarvex::host {

struct RequestTarget {
  std::string path;        // %XX decoded; an escape that is not one stays as it is
  std::string_view query;  // as sent, without the '?'
};

// Origin form only ("/path?query"), into *parts, whose path keeps the room it
// had. False for a target the host refuses: any other form, or an encoded '/'
// or NUL in the path ("%2F", "%00"), which would make the decoded path say
// what the client's path did not.
bool ParseTarget(std::string_view target, RequestTarget* parts);

// Whether the decoded path is the module's URL or lies below it; matched
// without regard to case, as on the server the module was built for.
bool MountedAt(std::string_view path, std::string_view mount);

// PATH_TRANSLATED: the web root and the path info, whose "." and ".." steps
// are resolved as text with '/' and '\' both taken as separators, joined with
// `separator`. Empty when the result would leave the web root, or when a step
// is made of dots and spaces alone, which Windows would read as one of those.
std::string TranslatePath(std::string_view webRoot, std::string_view pathInfo, char separator);

}  // namespace tarvex::host
