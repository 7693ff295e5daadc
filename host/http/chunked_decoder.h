// ChunkedDecoder decodes a chunked request body as its bytes arrive: it looks
// at each byte once and holds none back, so what a client sends costs no memory
// beyond the decoded body and no time beyond one pass. The chunk-size line with
// its extensions and the trailer section have limits of their own, and so have
// the body's extensions together: else each byte of data could come with a
// line's worth of them. Trailer fields are checked for their form and dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::host {

class ChunkedDecoder {
 public:
  enum class Result {
    kMore,             // every byte given was used; the body goes on
    kDone,             // the body ended at the byte count Decode returned
    kMalformed,        // not a chunked body
    kLineTooLong,      // a chunk-size line, or the body's extensions together, over the line's limit
    kBodyTooLarge,     // the chunks add up to more than the body's limit
    kTrailerTooLarge,  // the trailer fields over their limit
  };

  struct Limits {
    std::size_t maxLine = 0;     // a chunk-size line from its first byte to its LF, and all extensions
    std::size_t maxTrailer = 0;  // the trailer field lines, their CRLFs included
    std::uint64_t maxBody = 0;   // the chunks' data together
  };

  explicit ChunkedDecoder(const Limits& limits) : limits_(limits) {}

  // Decodes from the front of `in`, appending chunk data to *body, until the
  // body ends, is refused or `in` runs out. Returns the bytes it used; the
  // rest of `in` (after the end) belongs to what follows the body.
  std::size_t Decode(std::string_view in, std::string* body);
  Result result() const { return result_; }

 private:
  enum class State : unsigned char {
    kSizeStart,       // the first hex digit of a chunk size
    kSize,            // more hex digits, or what follows them
    kSpaceBeforeSemicolon,  // whitespace after a size or a value: only ';' may follow
    kNameStart,       // after ';' and whitespace: an extension's name
    kName,
    kSpaceAfterName,  // whitespace after a name: ';' or '=' may follow
    kValueStart,      // after '=' and whitespace: a token or a quoted string
    kToken,
    kQuoted,
    kQuotedPair,      // after a backslash in a quoted string
    kQuoteClosed,
    kLineEnd,         // the CR of a chunk-size line seen, its LF due
    kData,
    kDataCr,
    kDataLf,
    kTrailerStart,    // a trailer field line, or the CR of the empty line that ends the body
    kTrailerName,
    kTrailerValue,
    kTrailerLf,
    kFinalLf,
    kEnded,
  };

  // Steps the chunk-size line and the trailer section on by one byte.
  void Step(char c);
  void StepLine(char c);
  void StepTrailer(char c);
  void Fail(Result result) {
    result_ = result;
    state_ = State::kEnded;
  }

  const Limits limits_;
  State state_ = State::kSizeStart;
  Result result_ = Result::kMore;
  std::uint64_t chunkSize_ = 0;   // of the chunk whose size line is being read
  std::uint64_t chunkLeft_ = 0;   // data bytes of the current chunk still to come
  std::uint64_t bodySize_ = 0;    // data bytes so far
  std::size_t lineBytes_ = 0;     // of the chunk-size line so far
  std::size_t extensionBytes_ = 0;  // of every chunk-size line so far, after its size and before its CRLF
  std::size_t trailerBytes_ = 0;  // of the trailer section so far
};

}  // namespace tarvex::host
