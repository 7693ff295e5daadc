#include "service/script_path.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "frame/ansi_text.h"
#include "platform/code_page.h"
#include "platform/file_names.h"
#include "platform/whole_characters.h"

namespace tarvex {

namespace {

// Windows refuses a longer path in its ANSI file calls.
constexpr std::size_t kMaxPathCharacters = 260;

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// Windows opens these names as devices, whatever extension, trailing dots or
// spaces follow, in any directory (the list Windows documents as reserved).
bool IsReservedDeviceName(std::string_view step) {
  // Every reserved name begins with one of these letters.
  if (step.empty() || std::string_view("ACLNP").find(Upper(step[0])) == std::string_view::npos) return false;
  std::string_view base = step.substr(0, step.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsNoCase(base, name)) return true;
  }
  return base.size() > 3 && (EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT")) &&
         platform::IsDeviceDigit(base.substr(3));
}

// A StepReader reads the steps of a text between separators, by characters;
// doubled separators give no empty steps.
class StepReader {
 public:
  explicit StepReader(std::string_view text) : text_(text), page_(platform::AnsiCodePage()) { SkipSeparators(); }

  // Reads the next step, and whether a separator follows it.
  bool Next(std::string_view* step, bool* followed) {
    if (pos_ >= text_.size()) return false;
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && !IsSeparator(text_[pos_])) {
      pos_ += page_.leadByte[static_cast<unsigned char>(text_[pos_])] && pos_ + 1 < text_.size() ? 2 : 1;
    }
    *step = text_.substr(begin, pos_ - begin);
    *followed = pos_ < text_.size();
    SkipSeparators();
    return true;
  }

  std::size_t Position() const { return pos_; }

 private:
  void SkipSeparators() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  const platform::CodePage& page_;
  std::size_t pos_ = 0;
};

// Returns where the steps of the scripts directory begin: behind a drive
// ("C:\"), a network share ("\\server\share\") or a root separator; 0 for a
// relative one.
std::size_t RootLength(std::string_view directory) {
  if (directory.size() >= 3 && directory[1] == ':' && IsSeparator(directory[2])) return 3;
  if (directory.size() >= 2 && IsSeparator(directory[0]) && IsSeparator(directory[1])) {
    StepReader share(directory);
    std::string_view step;
    bool followed = false;
    share.Next(&step, &followed);
    share.Next(&step, &followed);
    return share.Position();
  }
  return !directory.empty() && IsSeparator(directory[0]) ? 1 : 0;
}

// DirectorySteps reads the steps of the scripts directory, for a path that
// climbs above it and comes back.
class DirectorySteps {
 public:
  explicit DirectorySteps(std::string_view directory) : steps_(directory.substr(RootLength(directory))) {
    rooted_ = RootLength(directory) > 0 || directory.empty();
    StepReader reader(steps_);
    std::string_view step;
    bool followed = false;
    while (reader.Next(&step, &followed)) {
      ++count_;
      plain_ = plain_ && step != "." && step != "..";
    }
  }

  std::size_t Count() const { return count_; }
  // A path above a directory of "." or ".." steps is not followed.
  bool Plain() const { return plain_; }
  // At the root, Windows and POSIX alike stay where they are on "..".
  bool Rooted() const { return rooted_; }

  std::string_view Step(std::size_t index) const {
    StepReader reader(steps_);
    std::string_view step;
    bool followed = false;
    for (std::size_t i = 0; i <= index; ++i) reader.Next(&step, &followed);
    return step;
  }

 private:
  std::string_view steps_;
  std::size_t count_ = 0;
  bool plain_ = true;
  bool rooted_ = false;
};

// A Resolution knows where the path stands: in the scripts directory or below
// it (the steps so far are in the path), or above it, `above` levels up its
// own line, and from there `foreign` steps down into another directory. Steps
// below the directory are kept apart by NUL, which no character holds (a
// backslash may trail a lead byte), and joined by backslashes when the path is
// finished.
class Resolution {
 public:
  Resolution(std::string_view directory, char* out, std::size_t size)
      : directory_(directory), out_(out), size_(size), base_(directory.size() + 1), end_(base_) {}

  bool Start() {
    if (base_ >= size_) return false;
    std::memcpy(out_, directory_.data(), directory_.size());
    out_[directory_.size()] = '\\';
    return true;
  }

  bool Push(std::string_view step) {
    if (foreign_ > 0) {
      ++foreign_;
    } else if (above_ > 0) {
      const DirectorySteps steps(directory_);
      if (platform::SameFileName(step, steps.Step(steps.Count() - above_))) {
        --above_;
      } else {
        foreign_ = 1;
      }
    } else {
      const std::size_t start = end_ + (end_ > base_ ? 1 : 0);
      if (start + step.size() >= size_) return false;
      if (end_ > base_) out_[end_] = '\0';
      std::memcpy(out_ + start, step.data(), step.size());
      end_ = start + step.size();
    }
    return true;
  }

  bool Pop() {
    if (foreign_ > 0) {
      --foreign_;
    } else if (end_ > base_) {
      end_ = LastStepStart();
      if (end_ > base_) --end_;
    } else {
      const DirectorySteps steps(directory_);
      if (!steps.Plain()) return false;
      if (above_ < steps.Count()) {
        ++above_;
      } else if (!steps.Rooted()) {
        return false;
      }
    }
    return true;
  }

  bool Inside() const { return above_ == 0 && foreign_ == 0; }

  // The last step loses its trailing dots and spaces (never trail bytes);
  // TrimLastStep returns false when no step is left.
  bool TrimLastStep() {
    const std::size_t start = LastStepStart();
    while (end_ > start && (out_[end_ - 1] == '.' || out_[end_ - 1] == ' ')) --end_;
    return end_ > start;
  }

  // Returns the steps below the directory, each ended by NUL or the end.
  std::string_view Steps() const { return {out_ + base_, end_ - base_}; }
  std::string_view Path() const { return {out_, end_}; }

  void Finish() {
    for (std::size_t pos = base_; pos < end_; ++pos) {
      if (out_[pos] == '\0') out_[pos] = '\\';
    }
    out_[end_] = '\0';
  }

 private:
  std::size_t LastStepStart() const {
    std::size_t start = end_;
    while (start > base_ && out_[start - 1] != '\0') --start;
    return start;
  }

  std::string_view directory_;
  char* out_;
  std::size_t size_;
  std::size_t base_;  // marks where the steps below the directory begin
  std::size_t end_;
  std::size_t above_ = 0;
  std::size_t foreign_ = 0;
};

// Windows refuses these in a file name: the wildcards and quote of its name
// matching, '|', and the control characters.
constexpr std::array<bool, 256> kRefusedBytes = [] {
  std::array<bool, 256> refused{};
  for (unsigned byte = 0; byte < 0x20; ++byte) refused[byte] = true;
  for (char c : std::string_view("<>\"|?*")) refused[static_cast<unsigned char>(c)] = true;
  return refused;
}();

bool HoldsRefusedCharacter(std::string_view step) {
  const platform::CodePage& page = platform::AnsiCodePage();
  for (std::size_t pos = 0; pos < step.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(step[pos]);
    if (page.leadByte[byte] && pos + 1 < step.size()) {
      ++pos;  // a double-byte character is none of them
    } else if (kRefusedBytes[byte]) {
      return true;
    }
  }
  return false;
}

bool OnlyDotsAndSpaces(std::string_view step) {
  return std::all_of(step.begin(), step.end(), [](char c) { return c == '.' || c == ' '; });
}

// These bytes make a program name more than one plain step: separators, the
// colon, and what Windows refuses in names.
constexpr std::array<bool, 256> kStepBreakingBytes = [] {
  std::array<bool, 256> breaking = kRefusedBytes;
  for (char c : std::string_view("\\/:")) breaking[static_cast<unsigned char>(c)] = true;
  return breaking;
}();

// Most requests name a file right in the scripts directory: one step with
// nothing to resolve, trim or refuse, in a code page without lead bytes.
bool IsPlainName(std::string_view program) {
  if (program.empty() || platform::AnsiCodePage().hasLeadBytes) return false;
  for (char c : program) {
    if (kStepBreakingBytes[static_cast<unsigned char>(c)]) return false;
  }
  return program.back() != '.' && program.back() != ' ';
}

// PlacePlainName decides the path of a plain name as the steps below decide
// it for a path of that one step, in the same order.
ScriptPathResult PlacePlainName(std::string_view directory, std::string_view name, char* out,
                                std::size_t size) noexcept {
  const std::size_t length = directory.size() + 1 + name.size();
  if (length >= size) return scriptPathTooLong;
  if (IsReservedDeviceName(name)) return scriptPathDevice;
  if (length > kMaxPathCharacters) return scriptPathTooLong;  // each byte is a character
  std::memcpy(out, directory.data(), directory.size());
  out[directory.size()] = '\\';
  std::memcpy(out + directory.size() + 1, name.data(), name.size());
  out[length] = '\0';
  return scriptPathOk;
}

std::size_t CountCharacters(std::string_view text) {
  if (!platform::AnsiCodePage().hasLeadBytes) return text.size();
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) ++count;
  return count;
}

}  // namespace

ScriptPathResult ResolveScriptPath(std::string_view directory, std::string_view program, char* out,
                                   std::size_t size) noexcept {
  if (!platform::IsWholeText(program)) return scriptPathBrokenCharacter;
  if (IsPlainName(program)) return PlacePlainName(directory, program, out, size);
  if (program.empty()) return scriptPathNoFile;
  if (IsSeparator(program.front())) return scriptPathRooted;
  // By whole characters ':' is never a trail byte.
  if (program.find(':') != std::string_view::npos) return scriptPathColon;

  Resolution resolution(directory, out, size);
  if (!resolution.Start()) return scriptPathTooLong;
  StepReader reader(program);
  std::string_view step;
  bool followed = false;
  bool endsWithSeparator = false;
  while (reader.Next(&step, &followed)) {
    endsWithSeparator = followed;
    if (step == ".") continue;
    if (step == "..") {
      if (!resolution.Pop()) return scriptPathOutside;
      continue;
    }
    if (followed) {
      // Windows takes one trailing dot off a step that another follows, and
      // does so again when it reads the path written here: no dot stays. Of
      // a step of dots only, ".." or more stays, which names nothing.
      if (step.find_first_not_of('.') == std::string_view::npos) {
        step.remove_suffix(1);
      } else {
        while (step.back() == '.') step.remove_suffix(1);
      }
    }
    if (!resolution.Push(step)) return scriptPathTooLong;
  }
  if (!resolution.Inside()) return scriptPathOutside;
  if (endsWithSeparator || !resolution.TrimLastStep()) return scriptPathNoFile;

  const std::string_view steps = resolution.Steps();
  for (std::size_t begin = 0; begin <= steps.size();) {
    const std::size_t end = std::min(steps.find('\0', begin), steps.size());
    const std::string_view resolved = steps.substr(begin, end - begin);
    // A step of dots and spaces names nothing a script lives in, and a file
    // system that trimmed its spaces would take it for a step up.
    if (OnlyDotsAndSpaces(resolved)) return scriptPathInvalidStep;
    if (HoldsRefusedCharacter(resolved)) return scriptPathRefusedCharacter;
    if (IsReservedDeviceName(resolved)) return scriptPathDevice;
    begin = end + 1;
  }
  if (CountCharacters(resolution.Path()) > kMaxPathCharacters) return scriptPathTooLong;
  resolution.Finish();
  return scriptPathOk;
}

}  // namespace tarvex
