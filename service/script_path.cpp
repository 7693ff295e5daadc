#include "service/script_path.h"

#include <cstring>

#include "frame/ansi_text.h"

namespace tarvex {

namespace {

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
  const std::size_t dot = step.find('.');
  std::string_view base = step.substr(0, dot);
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsNoCase(base, name)) return true;
  }
  if (base.size() == 4 && (EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT"))) {
    // The digits 0 to 9, and the superscripts one to three of code page 1252.
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  }
  return false;
}

// A step of dots and spaces only: Windows trims trailing dots and spaces, so
// anything but "." itself is treated as a step up.
bool ClimbsUp(std::string_view step) {
  if (step == ".") return false;
  for (char c : step) {
    if (c != '.' && c != ' ') return false;
  }
  return step.find('.') != std::string_view::npos;
}

}  // namespace

bool IsContainedScriptName(std::string_view program) noexcept {
  if (program.empty()) return true;  // the directory itself, which no file read will accept
  if (IsSeparator(program.front())) return false;  // absolute path or network share
  int depth = 0;
  std::size_t begin = 0;
  for (std::size_t pos = 0;; pos += CharLength(program, pos)) {
    if (pos < program.size() && program[pos] == ':') return false;  // drive name or alternate stream
    if (pos == program.size() || IsSeparator(program[pos])) {
      const std::string_view step = program.substr(begin, pos - begin);
      if (ClimbsUp(step)) {
        if (--depth < 0) return false;
      } else if (!step.empty() && step != ".") {
        if (IsReservedDeviceName(step)) return false;
        ++depth;
      }
      if (pos == program.size()) break;
      begin = pos + 1;
    }
  }
  return true;
}

bool BuildScriptPath(std::string_view directory, std::string_view program, char* out, std::size_t size) noexcept {
  if (!IsContainedScriptName(program)) return false;
  const std::size_t length = directory.size() + 1 + program.size();
  if (length + 1 > size) return false;
  std::memcpy(out, directory.data(), directory.size());
  out[directory.size()] = '\\';
  std::memcpy(out + directory.size() + 1, program.data(), program.size());
  out[length] = '\0';
  return true;
}

}  // namespace tarvex
