#include "service/script_scan.h"

#include <algorithm>
#include <cstring>

#include "frame/ansi_text.h"
#include "platform/flag_search.h"

namespace tarvex {

namespace {

// Each text is looked for by what of it markup seldom holds: the first '!' of
// "Open File Error!!!", the "m=" of program=". A filter flags those places and
// every NUL; each flagged place is then compared whole.
constexpr char kOpenAnchor = '!';
constexpr std::size_t kOpenAnchorAt = kOpenFileError.find(kOpenAnchor);
constexpr std::string_view kMarkerPair = "m=";
constexpr std::size_t kMarkerPairAt = kProgramMarker.find(kMarkerPair);
// A flagged place this close to the end of the content so far is decided
// only with the next chunk, whose bytes its match would take.
constexpr std::size_t kUndecided =
    std::max(kOpenFileError.size() - kOpenAnchorAt, kProgramMarker.size() - kMarkerPairAt) - 1;
static_assert(kProgramEnd.size() == 1);

constexpr platform::FlagBytes kFlagBytes{static_cast<unsigned char>(kOpenAnchor),
                                         {static_cast<unsigned char>(kMarkerPair[0]),
                                          static_cast<unsigned char>(kMarkerPair[1])}};

}  // namespace

void ScriptScan::Take(std::uint32_t count) {
  // The answer is settled; the file is still read to its end.
  if (openFileError_) return;
  const char* const view = Room() - kept_;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(view);
  const std::size_t end = kept_ + count;
  const std::string_view joined(view, end);  // it holds the kept bytes and the chunk
  // The lambda tells whether a text with its anchor at pos stands whole in
  // joined, NUL-free, and begins a character.
  const auto matches = [&](std::size_t pos, std::size_t anchorAt, std::string_view text) {
    if (pos < anchorAt) return false;  // it would begin before the content
    const std::size_t start = pos - anchorAt;
    return start + text.size() <= end && std::memcmp(view + start, text.data(), text.size()) == 0 &&
           StartsCharacter(joined, start, keptStartsCharacter_);
  };

  // The search reads past the NUL stored after the chunk.
  std::memset(Room() + count + 1, 0, kSlack);

  std::size_t valueFrom = kept_;
  std::size_t pos = kept_ > kUndecided ? kept_ - kUndecided : 0;
  for (;; ++pos) {
    pos = platform::FindFlagged(bytes, pos, kFlagBytes, value_ == valueNotStarted);
    if (bytes[pos] == 0) break;
    if (bytes[pos] == kOpenAnchor) {
      if (matches(pos, kOpenAnchorAt, kOpenFileError)) {
        openFileError_ = true;
        return;
      }
    } else if (matches(pos, kMarkerPairAt, kProgramMarker)) {
      value_ = valueOpen;
      valueFrom = pos - kMarkerPairAt + kProgramMarker.size();
    }
  }
  // The chunk ends at its first NUL.
  const std::size_t cut = pos;
  if (value_ == valueOpen) SeekProgramEnd(view, valueFrom, cut);

  const std::size_t keep = std::min(cut, kKept);
  keptStartsCharacter_ = StartsCharacter(joined, cut - keep, keptStartsCharacter_);
  std::memmove(Room() - keep, view + cut - keep, keep);
  kept_ = keep;
}

// The markers are ASCII, which no code page takes for lead bytes, so the
// value begins a character and its end is found by the characters of the
// whole content.
void ScriptScan::SeekProgramEnd(const char* view, std::size_t from, std::size_t cut) {
  const std::string_view joined(view, cut);
  for (std::size_t at = from; at < cut; ++at) {
    const void* hit = std::memchr(view + at, kProgramEnd[0], cut - at);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - view);
    if (StartsCharacter(joined, at, keptStartsCharacter_)) {
      AppendValue(view + from, at - from);
      value_ = valueClosed;
      return;
    }
  }
  AppendValue(view + from, cut - from);
}

void ScriptScan::AppendValue(const char* bytes, std::size_t count) {
  if (longValue_.empty() && count <= sizeof valueArea_ - valueLength_) {
    std::memcpy(valueArea_ + valueLength_, bytes, count);
    valueLength_ += count;
    return;
  }
  if (longValue_.empty()) longValue_.assign(valueArea_, valueLength_);
  longValue_.append(bytes, count);
}

std::string_view ScriptScan::Program(std::string& notFound) const {
  switch (value_) {
    case valueNotStarted:
      notFound = MissingStartText(kProgramMarker);
      return {};
    case valueOpen:
      notFound = MissingEndText(kProgramEnd);
      return {};
    case valueClosed:
      break;
  }
  return longValue_.empty() ? std::string_view(valueArea_, valueLength_) : std::string_view(longValue_);
}

}  // namespace tarvex
