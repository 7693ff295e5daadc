// An answer as it goes out: the status line and fields the host always
// writes, and none of a module's fields that could break the framing.
#pragma once
#include <string>

#include "host/http/answer.h"

namespace tarvex::host {

struct WireOptions {
  unsigned version = 11;  // the request's: 10 or 11
  bool keepAlive = true;
  bool head = false;  // a HEAD request: the body's length is announced, the body not sent
};

struct WireAnswer {
  std::string head;  // status line and fields, up to and with the empty line
  std::string body;  // what follows on the wire
};

// Fields whose name is not a token, or whose value holds a control byte
// other than a tab, are left out. The host adds Date (unless the module set
// one), Content-Length (but for 204 and 304), Connection where the version's
// default is not what keepAlive asks, and "X-Content-Type-Options: nosniff";
// no Server field.
WireAnswer ToWire(HttpAnswer answer, const WireOptions& options);
// The same into *wire, whose head keeps the room it had.
void ToWire(HttpAnswer answer, const WireOptions& options, WireAnswer* wire);

}  // namespace tarvex::host
