#include "host/http/chunked_decoder.h"

#include <algorithm>

#include "host/http/text.h"

namespace tarvex::host {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// What a quoted string holds as it is: no control byte (CR and LF among
// them), no DEL, and '"' and '\' only as its end and as an escape.
bool IsQuotedText(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '\t' || (u >= 0x20 && u != 0x7f && c != '"' && c != '\\');
}

// A tab, a space, a visible character or obs-text: what may follow a
// backslash in a quoted string, and what a field value is made of.
bool IsTextByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '\t' || (u >= 0x20 && u != 0x7f);
}

}  // namespace

std::size_t ChunkedDecoder::Decode(std::string_view in, std::string* body) {
  std::size_t used = 0;
  while (used < in.size() && state_ != State::kEnded) {
    if (state_ == State::kData) {
      // Data goes over in one piece, as much of the chunk as has come.
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, in.size() - used));
      body->append(in.data() + used, take);
      used += take;
      chunkLeft_ -= take;
      if (chunkLeft_ == 0) state_ = State::kDataCr;
      continue;
    }
    Step(in[used++]);
  }
  return used;
}

void ChunkedDecoder::Step(char c) {
  switch (state_) {
    case State::kDataCr:
      if (c != '\r') return Fail(Result::kMalformed);
      state_ = State::kDataLf;
      return;
    case State::kDataLf:
      if (c != '\n') return Fail(Result::kMalformed);
      state_ = State::kSizeStart;
      lineBytes_ = 0;
      return;
    case State::kTrailerStart:
    case State::kTrailerName:
    case State::kTrailerValue:
    case State::kTrailerLf:
    case State::kFinalLf:
      return StepTrailer(c);
    default:
      return StepLine(c);
  }
}

// chunk = chunk-size [ chunk-ext ] CRLF, where
// chunk-ext = *( BWS ";" BWS chunk-ext-name [ BWS "=" BWS chunk-ext-val ] )
// and chunk-ext-val = token / quoted-string.
void ChunkedDecoder::StepLine(char c) {
  if (++lineBytes_ > limits_.maxLine) return Fail(Result::kLineTooLong);
  const bool sizeDigit = (state_ == State::kSizeStart || state_ == State::kSize) && HexValue(c) >= 0;
  if (!sizeDigit && state_ != State::kLineEnd && c != '\r' && ++extensionBytes_ > limits_.maxLine)
    return Fail(Result::kLineTooLong);
  // What may follow a size, a name or a value.
  const auto afterElement = [&](bool name) {
    if (c == '\r') {
      state_ = State::kLineEnd;
    } else if (c == ';') {
      state_ = State::kNameStart;
    } else if (IsSpace(c)) {
      state_ = name ? State::kSpaceAfterName : State::kSpaceBeforeSemicolon;
    } else if (c == '=' && name) {
      state_ = State::kValueStart;
    } else {
      Fail(Result::kMalformed);
    }
  };
  switch (state_) {
    case State::kSizeStart:
    case State::kSize: {
      const int digit = HexValue(c);
      if (digit < 0) {
        if (state_ == State::kSizeStart) return Fail(Result::kMalformed);
        return afterElement(false);
      }
      state_ = State::kSize;
      // The body is refused as soon as a size says more than it may still hold.
      const std::uint64_t room = limits_.maxBody - bodySize_;
      if (chunkSize_ > room / 16) return Fail(Result::kBodyTooLarge);
      chunkSize_ *= 16;
      if (static_cast<std::uint64_t>(digit) > room - chunkSize_) return Fail(Result::kBodyTooLarge);
      chunkSize_ += static_cast<std::uint64_t>(digit);
      return;
    }
    case State::kSpaceBeforeSemicolon:
      if (c == ';') {
        state_ = State::kNameStart;
      } else if (!IsSpace(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kNameStart:
      if (IsTokenChar(c)) {
        state_ = State::kName;
      } else if (!IsSpace(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kName:
      if (!IsTokenChar(c)) afterElement(true);
      return;
    case State::kSpaceAfterName:
      if (c == ';') {
        state_ = State::kNameStart;
      } else if (c == '=') {
        state_ = State::kValueStart;
      } else if (!IsSpace(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kValueStart:
      if (c == '"') {
        state_ = State::kQuoted;
      } else if (IsTokenChar(c)) {
        state_ = State::kToken;
      } else if (!IsSpace(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kToken:
      if (!IsTokenChar(c)) afterElement(false);
      return;
    case State::kQuoted:
      if (c == '"') {
        state_ = State::kQuoteClosed;
      } else if (c == '\\') {
        state_ = State::kQuotedPair;
      } else if (!IsQuotedText(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kQuotedPair:
      if (!IsTextByte(c)) return Fail(Result::kMalformed);
      state_ = State::kQuoted;
      return;
    case State::kQuoteClosed:
      return afterElement(false);
    case State::kLineEnd:
      if (c != '\n') return Fail(Result::kMalformed);
      if (chunkSize_ == 0) {
        state_ = State::kTrailerStart;
      } else {
        state_ = State::kData;
        chunkLeft_ = chunkSize_;
        bodySize_ += chunkSize_;
        chunkSize_ = 0;
      }
      return;
    default:
      return Fail(Result::kMalformed);
  }
}

// trailer-section = *( field-line CRLF ), then the CRLF that ends the body.
// A line that starts with whitespace (obs-fold) is refused, as in a head.
void ChunkedDecoder::StepTrailer(char c) {
  if (state_ == State::kFinalLf) {
    if (c != '\n') return Fail(Result::kMalformed);
    state_ = State::kEnded;
    result_ = Result::kDone;
    return;
  }
  if (state_ == State::kTrailerStart && c == '\r') {
    state_ = State::kFinalLf;
    return;
  }
  if (++trailerBytes_ > limits_.maxTrailer) return Fail(Result::kTrailerTooLarge);
  switch (state_) {
    case State::kTrailerStart:
      if (!IsTokenChar(c)) return Fail(Result::kMalformed);
      state_ = State::kTrailerName;
      return;
    case State::kTrailerName:
      if (c == ':') {
        state_ = State::kTrailerValue;
      } else if (!IsTokenChar(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kTrailerValue:
      if (c == '\r') {
        state_ = State::kTrailerLf;
      } else if (!IsTextByte(c)) {
        Fail(Result::kMalformed);
      }
      return;
    case State::kTrailerLf:
      if (c != '\n') return Fail(Result::kMalformed);
      state_ = State::kTrailerStart;
      return;
    default:
      return Fail(Result::kMalformed);
  }
}

}  // namespace tarvex::host
