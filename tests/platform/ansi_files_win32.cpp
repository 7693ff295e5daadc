#include <windows.h>

#include "tests/platform/ansi_files.h"

namespace tarvex::testing {
namespace {

// The name in Windows' spelling, directories made on the way.
bool MakeParents(const std::string& root, const std::string& name, std::string* path) {
  *path = root;
  std::size_t begin = 0;
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', begin)) {
    *path += "\\" + name.substr(begin, slash - begin);
    if (!::CreateDirectoryA(path->c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    begin = slash + 1;
  }
  *path += "\\" + name.substr(begin);
  return true;
}

}  // namespace

bool WriteAnsiFile(const std::string& root, const std::string& name, const std::string& content) {
  std::string path;
  if (!MakeParents(root, name, &path)) return false;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  return ::CloseHandle(file) && ok && written == content.size();
}

bool LinkAnsiDirectory(const std::string& root, const std::string& name, const std::string& target) {
  std::string path;
  if (!MakeParents(root, name, &path)) return false;
  // Wine reports success without making a link; only a link that leads somewhere counts.
  return ::CreateSymbolicLinkA(path.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0 &&
         ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tarvex::testing
