#include "platform/posix/code_page_tables.h"

#include <iterator>

#include "platform/posix/code_page_setting.h"

namespace tarvex::platform::posix {
namespace {

#include "platform/posix/code_pages/cp1252.inc"
#include "platform/posix/code_pages/cp932.inc"
#include "platform/posix/code_pages/cp936.inc"
#include "platform/posix/code_pages/cp949.inc"
#include "platform/posix/code_pages/cp950.inc"

constexpr const CodePageTable* kTables[] = {&cp1252::kTable, &cp932::kTable, &cp936::kTable, &cp949::kTable,
                                            &cp950::kTable};

}  // namespace

const CodePageTable* FindCodePageTable(std::uint32_t id) noexcept {
  for (const CodePageTable* table : kTables) {
    if (table->id == id) return table;
  }
  return nullptr;
}

const CodePageTable& DefaultCodePageTable() noexcept { return *FindCodePageTable(kDefaultCodePage); }

}  // namespace tarvex::platform::posix
