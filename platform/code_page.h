// CodePage holds the lead bytes of the system's ANSI code page: a lead byte
// and the byte after it form one character.
#pragma once
#include <cstdint>

namespace tarvex::platform {

struct CodePageTable;

struct CodePage {
  std::uint32_t id;        // names the page, e.g. 1252 or 932
  bool leadByte[256];
  bool hasLeadBytes;       // is false for single-byte code pages, whose searches can go byte by byte
  const CodePageTable* tabulated;  // points to the POSIX stand-in's tables; null where the system answers
};

namespace detail {
// Returns the page in use, which the first call reads from the system.
CodePage& LoadedAnsiCodePage() noexcept;
}  // namespace detail

// AnsiCodePage returns the ANSI code page of the process: on Windows the
// system's (CP_ACP); elsewhere the one TARVEX_CODEPAGE names (1252 when unset;
// 932, 936, 949, 950). It is read once, when the module loads (ModuleStartup),
// or earlier by a static object that needs it first; every later call costs
// only a test that it has been read, since requests ask for it byte by byte.
inline const CodePage& AnsiCodePage() noexcept {
  static const CodePage& page = detail::LoadedAnsiCodePage();
  return page;
}

inline bool IsLeadByte(unsigned char byte) noexcept { return AnsiCodePage().leadByte[byte]; }

// For tests: make the process use the lead bytes of another code page, as the
// platform knows them (on Windows, the system's table for that code page).
// Returns false when the platform does not know the code page. Call only
// while no request runs.
bool UseCodePageForTesting(std::uint32_t codePage) noexcept;

}  // namespace tarvex::platform
