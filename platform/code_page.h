// The lead bytes of the system's ANSI code page: a lead byte and the byte
// after it form one character.
#pragma once
#include <cstdint>

namespace tarvex::platform {

struct CodePageTable;

struct CodePage {
  std::uint32_t id;        // e.g. 1252, 932
  bool leadByte[256];
  bool hasLeadBytes;       // false for single-byte code pages, whose searches can go byte by byte
  const CodePageTable* tabulated;  // the POSIX stand-in's tables of the page; null where the system answers
};

// The ANSI code page of the process, read once: on Windows the system's
// (CP_ACP); elsewhere TARVEX_CODEPAGE (1252 when unset; 932, 936, 949, 950).
const CodePage& AnsiCodePage() noexcept;

inline bool IsLeadByte(unsigned char byte) noexcept { return AnsiCodePage().leadByte[byte]; }

// For tests: make the process use the lead bytes of another code page, as the
// platform knows them (on Windows, the system's table for that code page).
// Returns false when the platform does not know the code page. Call only
// while no request runs.
bool UseCodePageForTesting(std::uint32_t codePage) noexcept;

}  // namespace tarvex::platform
