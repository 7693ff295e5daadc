// The script path a Default request resolves, checked where the open call
// passes the system-call table: whatever the program value and the code
// page, a path that reaches the open lies inside the scripts directory. The
// input is lines: the code page (0 to 4), then the program value to the end,
// sent percent-encoded so that every byte reaches the handler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/error_codes.h"
#include "platform/syscalls.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/host_double.h"

namespace tarvex::fuzzing {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A step Windows opens as a device wherever it stands: the base name, with
// trailing dots and spaces dropped, is one of the reserved names.
bool NamesADevice(std::string_view step) {
  std::string base(step.substr(0, step.find('.')));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  for (char& c : base) c = Upper(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

// Whether rest, the part of a path behind the scripts directory and its
// '\', stays inside it as Windows resolves it: separators are '\' and '/'
// outside double-byte characters; "." stays where it is; any other step of
// dots and spaces counts as a climb (Windows trims trailing dots and spaces,
// so at best it names a directory further up); no drive, stream or device.
bool StaysInside(std::string_view rest) {
  if (!rest.empty() && IsSeparator(rest.front())) return false;
  int level = 0;
  std::size_t begin = 0;
  for (std::size_t pos = 0;; ++pos) {
    const bool end = pos == rest.size();
    if (!end && rest[pos] == ':') return false;
    if (end || IsSeparator(rest[pos])) {
      const std::string_view step = rest.substr(begin, pos - begin);
      const bool dotsAndSpaces = step.find_first_not_of(". ") == std::string_view::npos;
      if (dotsAndSpaces && step.find('.') != std::string_view::npos && step != ".") {
        if (--level < 0) return false;
      } else if (!step.empty() && step != ".") {
        if (NamesADevice(step)) return false;
        ++level;
      }
      if (end) return true;
      begin = pos + 1;
    } else if (platform::IsLeadByte(static_cast<unsigned char>(rest[pos])) && pos + 1 < rest.size()) {
      ++pos;  // its trail byte is never a separator
    }
  }
}

// The first request's SCRIPT_NAME is /scripts/tarvex.dll.
std::string scriptsDirectory;

std::uint32_t CheckedOpen(const char* path, platform::FileHandle*, std::uint64_t*) {
  const std::string_view opened(path);
  const std::size_t length = scriptsDirectory.size();
  TARVEX_FUZZ_CHECK(opened.size() > length && opened.compare(0, length, scriptsDirectory) == 0 &&
                    opened[length] == '\\');
  TARVEX_FUZZ_CHECK(StaysInside(opened.substr(length + 1)));
  return platform::kErrorFileNotFound;
}

std::string PercentEncoded(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace
}  // namespace tarvex::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarvex::fuzzing::scriptsDirectory = tarvex::fuzzing::PublishWebRoot() + "\\scripts";
  tarvex::platform::Sys().fileOpen = tarvex::fuzzing::CheckedOpen;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  fuzzing::Lines in(data, size);
  fuzzing::UseCodePage(in.NextNumber());
  testing::HostRequest request;
  request.query = "Default&program=" + fuzzing::PercentEncoded(in.Rest());
  testing::HostDouble host(request);
  fuzzing::AnswerOnce(host);
  // Nothing was opened, so the answer is the empty one.
  TARVEX_FUZZ_CHECK(host.result == HSE_STATUS_SUCCESS && host.writes.empty());
  return 0;
}
