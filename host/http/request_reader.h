// RequestReader reads one request from a connection's bytes, without any I/O.
// It finds the head whole, then parses and checks it once, so that its verdict
// depends on its bytes alone, however they were split on the way; then it reads
// the body, framed by its length or by the chunked decoder. Every byte counts
// against a limit before it is kept: the head's while it is held, the body's
// and the chunked framing's as they are used.
#pragma once
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/http/chunked_decoder.h"
#include "host/http/request_target.h"

namespace tarvex::host {

struct RequestLimits {
  std::size_t maxHeader = 0;  // the head, blank lines before its request line included
  std::uint64_t maxBody = 0;
  std::size_t maxChunkLine = 0;
  std::size_t maxTrailer = 0;
};

class RequestReader {
 public:
  enum class State {
    kHead,      // the head is not all there yet
    kHeadDone,  // the head is in and accepted; BeginBody goes on
    kBody,      // the body is being read
    kDone,      // the request is complete
    kRefused,   // Refusal() says with what status
  };

  explicit RequestReader(const RequestLimits& limits);

  // Starts on the next request of the connection.
  void Reset();

  // Uses what it can from the front of `bytes`, the connection's bytes not
  // used yet, and returns how many it used. Until the head is all there it
  // uses none: the caller holds them and passes them again with more behind
  // them, and the search for the head's end goes on from where it stopped.
  // It uses nothing in kHeadDone, kDone or kRefused.
  std::size_t Put(std::string_view bytes);

  // From kHeadDone: on to the body, or straight to kDone when there is none;
  // refused when its announced length is over the limit.
  void BeginBody();

  State state() const { return state_; }
  unsigned Refusal() const { return refusal_; }

  // Once the head has been parsed, also when it was refused after that.
  bool HasHead() const { return hasHead_; }
  const boost::beast::http::request_header<>& Head() const { return parser_->get().base(); }
  // Once the head is accepted.
  const RequestTarget& Target() const { return target_; }
  bool BodyAnnounced() const;
  // Whether the connection may serve another request after this one.
  bool KeepAlive() const;
  // The body once the request is complete, for the caller to take.
  std::string& Body() { return body_; }

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

  std::size_t PutHead(std::string_view bytes);
  void CheckHead(std::string_view head);
  std::size_t PutBody(std::string_view bytes);
  void Refuse(unsigned status);

  const RequestLimits limits_;
  State state_ = State::kHead;
  unsigned refusal_ = 0;
  // The search for the head's end: where the head starts once blank lines
  // before it are passed, where the line being searched starts, and how far
  // the search has looked.
  std::size_t headStart_ = 0;
  std::size_t lineStart_ = 0;
  std::size_t scanned_ = 0;
  std::optional<Parser> parser_;
  bool hasHead_ = false;
  RequestTarget target_;
  std::uint64_t lengthLeft_ = 0;  // of a body framed by its length
  std::optional<ChunkedDecoder> chunked_;
  std::string body_;
};

}  // namespace tarvex::host
