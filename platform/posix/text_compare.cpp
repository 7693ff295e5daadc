#include "platform/text_compare.h"

#include "platform/code_page_table.h"
#include "platform/posix/code_page_tables.h"

namespace tarvex::platform {

int CompareNoCase(const char* left, const char* right) noexcept {
  return CompareByClasses(posix::AnsiCodePageTable(), left, right);
}

}  // namespace tarvex::platform
