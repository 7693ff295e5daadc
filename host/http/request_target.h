// These functions take the request target apart the way the host works with
// it: the module's URL, the path info below it, and the path info as a file
// name under the web root.
#pragma once
#include <string>
#include <string_view>

namespace tarvex::host {

struct RequestTarget {
  std::string path;            // %XX decoded; an escape that is not one stays as it is
  std::string_view query;      // as sent, without the '?'
  std::string_view authority;  // of an absolute target, which takes the place of Host; else empty
};

// Origin form ("/path?query") or absolute form ("http://host:port/path?query",
// http or https in any case, whose empty path is "/"), into *parts, whose path
// keeps the room it had. False for a target the host refuses: the asterisk
// and authority forms, another scheme, an authority that is no valid Host
// (user information among what it refuses), or an encoded '/' or NUL in the
// path ("%2F", "%00"), which would make the decoded path say what the
// client's path did not.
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
