// Names are compared without regard to case, as the system compares them.
#pragma once

namespace tarvex::platform {

// Returns 0 when the texts are equal without regard to case: lstrcmpiA
// decides on Windows; elsewhere the tables of the code page
// (code_page_table.h) give the same answer, though their order of unequal
// names is not Windows' order.
int CompareNoCase(const char* left, const char* right) noexcept;

}  // namespace tarvex::platform
