#include "host/http/request_reader.h"

#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/http/request_checks.h"

namespace tarvex::host {
namespace {

namespace http = boost::beast::http;

constexpr unsigned kBadRequest = 400;
constexpr unsigned kContentTooLarge = 413;
constexpr unsigned kFieldsTooLarge = 431;

// A request line of HTTP/1.2 or later in HTTP/1: a server of HTTP/1.1 takes
// it as HTTP/1.1, the highest it knows of that major version. The position of
// the minor digit to read as "1", or none.
std::optional<std::size_t> LaterMinorVersion(std::string_view head) {
  const std::string_view line = head.substr(0, head.find("\r\n"));
  constexpr std::string_view kMajor = " HTTP/1.";
  if (line.size() < kMajor.size() + 1) return std::nullopt;
  const std::size_t minor = line.size() - 1;
  if (line.substr(minor - kMajor.size(), kMajor.size()) != kMajor) return std::nullopt;
  if (line[minor] < '2' || line[minor] > '9') return std::nullopt;
  return minor;
}

unsigned StatusFor(ChunkedDecoder::Result result) {
  switch (result) {
    case ChunkedDecoder::Result::kLineTooLong:
    case ChunkedDecoder::Result::kBodyTooLarge:
      return kContentTooLarge;
    case ChunkedDecoder::Result::kTrailerTooLarge:
      return kFieldsTooLarge;
    default:
      return kBadRequest;
  }
}

}  // namespace

RequestReader::RequestReader(const RequestLimits& limits) : limits_(limits) { Reset(); }

void RequestReader::Reset() {
  state_ = State::kHead;
  refusal_ = 0;
  headStart_ = lineStart_ = scanned_ = 0;
  parser_.emplace();
  // The head reaches the parser whole, within the limit, and the body never does.
  parser_->header_limit(std::numeric_limits<std::uint32_t>::max());
  parser_->body_limit(boost::none);
  hasHead_ = false;
  lengthLeft_ = 0;
  chunked_.reset();
  body_.clear();
}

std::size_t RequestReader::Put(std::string_view bytes) {
  if (state_ == State::kHead) return PutHead(bytes);
  if (state_ == State::kBody) return PutBody(bytes);
  return 0;
}

// The head ends at its first empty line; every line ends in CRLF. Empty lines
// before the request line are passed over, as a server should for clients
// that send one after a body. Only the first maxHeader bytes are searched, so
// the verdict is the same whatever came in which piece.
std::size_t RequestReader::PutHead(std::string_view bytes) {
  const std::size_t searched = std::min(bytes.size(), limits_.maxHeader);
  while (scanned_ < searched) {
    const void* found = std::memchr(bytes.data() + scanned_, '\n', searched - scanned_);
    if (found == nullptr) {
      scanned_ = searched;
      break;
    }
    const auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    scanned_ = lineFeed + 1;
    if (lineFeed == lineStart_ || bytes[lineFeed - 1] != '\r') {
      Refuse(kBadRequest);  // a bare LF
      return 0;
    }
    const bool empty = lineFeed - 1 == lineStart_;
    lineStart_ = scanned_;
    if (!empty) continue;
    if (lineFeed - 1 == headStart_) {
      headStart_ = scanned_;  // a blank line before the request line
      continue;
    }
    CheckHead(bytes.substr(headStart_, scanned_ - headStart_));
    return scanned_;
  }
  if (bytes.size() >= limits_.maxHeader) Refuse(kFieldsTooLarge);
  return 0;
}

void RequestReader::CheckHead(std::string_view head) {
  std::string later;
  std::string_view parsed = head;
  if (const std::optional<std::size_t> minor = LaterMinorVersion(head)) {
    later.assign(head);
    later[*minor] = '1';
    parsed = later;
  }
  boost::system::error_code ec;
  const std::size_t used = parser_->put(boost::asio::buffer(parsed.data(), parsed.size()), ec);
  if (ec || !parser_->is_header_done() || used != parsed.size()) return Refuse(kBadRequest);
  hasHead_ = true;
  if (const unsigned refusal = RefusalFor(Head(), head)) return Refuse(refusal);
  if (!ParseTarget(Head().target(), &target_)) return Refuse(kBadRequest);
  state_ = State::kHeadDone;
}

void RequestReader::BeginBody() {
  if (state_ != State::kHeadDone) return;
  if (parser_->chunked()) {
    chunked_.emplace(ChunkedDecoder::Limits{limits_.maxChunkLine, limits_.maxTrailer, limits_.maxBody});
    state_ = State::kBody;
    return;
  }
  lengthLeft_ = parser_->content_length().value_or(0);
  if (lengthLeft_ > limits_.maxBody) return Refuse(kContentTooLarge);
  body_.reserve(static_cast<std::size_t>(lengthLeft_));
  state_ = lengthLeft_ == 0 ? State::kDone : State::kBody;
}

std::size_t RequestReader::PutBody(std::string_view bytes) {
  if (chunked_) {
    const std::size_t used = chunked_->Decode(bytes, &body_);
    const ChunkedDecoder::Result result = chunked_->result();
    if (result == ChunkedDecoder::Result::kDone) {
      state_ = State::kDone;
    } else if (result != ChunkedDecoder::Result::kMore) {
      Refuse(StatusFor(result));
    }
    return used;
  }
  const auto used = static_cast<std::size_t>(std::min<std::uint64_t>(lengthLeft_, bytes.size()));
  body_.append(bytes.data(), used);
  lengthLeft_ -= used;
  if (lengthLeft_ == 0) state_ = State::kDone;
  return used;
}

bool RequestReader::BodyAnnounced() const {
  return parser_->chunked() || parser_->content_length().value_or(0) != 0;
}

// An HTTP/1.0 request with a transfer coding may have been framed otherwise
// by whatever passed it on: the connection ends after it.
bool RequestReader::KeepAlive() const {
  if (!hasHead_ || !parser_->keep_alive()) return false;
  return Head().version() >= 11 || Head().count(http::field::transfer_encoding) == 0;
}

void RequestReader::Refuse(unsigned status) {
  state_ = State::kRefused;
  refusal_ = status;
}

}  // namespace tarvex::host
