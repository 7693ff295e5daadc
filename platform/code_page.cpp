#include "platform/code_page.h"

#include "platform/native_calls.h"

namespace tarvex::platform {
namespace {

void NoteLeadBytes(CodePage& page) noexcept {
  page.hasLeadBytes = false;
  for (bool lead : page.leadByte) page.hasLeadBytes = page.hasLeadBytes || lead;
}

CodePage LoadInitial() noexcept {
  CodePage page{};
  if (!native::LoadAnsiCodePage(&page)) page = CodePage{1252, {}, false, nullptr};
  NoteLeadBytes(page);
  return page;
}

}  // namespace

CodePage& detail::LoadedAnsiCodePage() noexcept {
  static CodePage page = LoadInitial();
  return page;
}

bool UseCodePageForTesting(std::uint32_t codePage) noexcept {
  CodePage page{};
  if (!native::LoadCodePage(codePage, &page)) return false;
  NoteLeadBytes(page);
  detail::LoadedAnsiCodePage() = page;
  return true;
}

}  // namespace tarvex::platform
