// Case-insensitive comparison of names, as the system compares them.
#pragma once

namespace tarvex::platform {

// 0 when equal without regard to case: lstrcmpiA on Windows; elsewhere the
// same answer from the tables of the code page (code_page_table.h), whose
// order of unequal names is not Windows' order.
int CompareNoCase(const char* left, const char* right) noexcept;

}  // namespace tarvex::platform
