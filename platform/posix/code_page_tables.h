// These functions give the tables of the code pages the POSIX stand-in knows,
// as tabulated under Wine.
#pragma once
#include <cstdint>

#include "platform/code_page.h"
#include "platform/code_page_table.h"

namespace tarvex::platform::posix {

// Returns the table of a code page, or null when the stand-in does not know it.
const CodePageTable* FindCodePageTable(std::uint32_t id) noexcept;

// Returns the tables of 1252, the stand-in's code page when nothing else is
// known.
const CodePageTable& DefaultCodePageTable() noexcept;

// Returns the tables of the process's ANSI code page. It is inline, since
// every name compared and every path checked asks for them.
inline const CodePageTable& AnsiCodePageTable() noexcept {
  const CodePageTable* table = AnsiCodePage().tabulated;
  return table != nullptr ? *table : DefaultCodePageTable();
}

}  // namespace tarvex::platform::posix
