#include <windows.h>

#include <limits>
#include <new>

#include "platform/path_text.h"

namespace tarvex::platform {

bool AnsiPathText(const std::filesystem::path& path, std::string* text) {
  const std::wstring& wide = path.native();
  text->clear();
  if (wide.empty()) return true;
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) throw std::bad_alloc();
  const int wideLength = static_cast<int>(wide.size());
  // A UTF-16 unit takes at most two bytes in any ANSI code page.
  text->resize(wide.size() * 2);
  BOOL defaulted = FALSE;
  // The conversion takes no near matches: a name that only resembles the
  // file's would open another file, or none.
  const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, text->data(),
                                           static_cast<int>(text->size()), nullptr, &defaulted);
  text->resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return length > 0 && !defaulted;
}

std::filesystem::path PathFromAnsiText(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
  const int textLength = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), textLength, wide.data(), textLength);
  wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return std::filesystem::path(wide);
}

}  // namespace tarvex::platform
