// The serializer writes an answer as it goes out: the status line and the
// fields the host always writes, and none of a module's fields that could
// break the framing.
#pragma once
#include <cstddef>
#include <string>

#include "host/http/answer.h"

namespace tarvex::host {

// What the request decides about its answer's framing.
struct AnswerFraming {
  unsigned version = 11;  // the request's: 10 or 11
  bool keepAlive = true;
  bool head = false;  // a HEAD request: the body's length is announced, the body not sent
};

// One connection keeps one serializer for its answers in turn: the head's
// storage stays from one answer to the next, so that most heads need no
// allocation.
class AnswerSerializer {
 public:
  // Fields whose name is not a token, or whose value holds a control byte
  // other than a tab, are left out. The host adds Date (unless the module
  // set one), Content-Length (but for 204 and 304), Connection where the
  // version's default is not what keepAlive asks, and
  // "X-Content-Type-Options: nosniff"; no Server field. Nothing of an
  // earlier answer stays.
  void Serialize(HttpAnswer answer, const AnswerFraming& framing);

  // The status line and fields, up to and with the empty line.
  const std::string& Head() const { return head_; }
  // What follows the head on the wire.
  const std::string& Body() const { return body_; }
  std::size_t Size() const { return head_.size() + body_.size(); }

  // Once the answer is written, Release gives back the body's memory, and
  // the head's too when a large answer made it grow past keptHead bytes.
  void Release(std::size_t keptHead);

 private:
  std::string head_;
  std::string body_;
};

}  // namespace tarvex::host
