#include "host/isapi/module.h"

#include <cstring>
#include <filesystem>

#include "platform/dynamic_library.h"

namespace tarvex::host {

Module::~Module() { Unload(); }

bool Module::Load(const std::string& path, std::string* error) {
  // A bare name would send the loader searching the library path.
  const std::string where =
      std::filesystem::path(path).has_parent_path() ? path : (std::filesystem::path(".") / path).string();
  std::string reason;
  handle_ = platform::LoadModule(where.c_str(), &reason);
  if (handle_ == nullptr) {
    *error = "cannot load the module " + path + ": " + reason;
    return false;
  }
  getExtensionVersion_ = reinterpret_cast<GetExtensionVersionFn>(platform::FindExport(handle_, "GetExtensionVersion"));
  httpExtensionProc_ = reinterpret_cast<HttpExtensionProcFn>(platform::FindExport(handle_, "HttpExtensionProc"));
  terminateExtension_ = reinterpret_cast<TerminateExtensionFn>(platform::FindExport(handle_, "TerminateExtension"));
  std::string missing;
  if (getExtensionVersion_ == nullptr) missing += " GetExtensionVersion";
  if (httpExtensionProc_ == nullptr) missing += " HttpExtensionProc";
  if (terminateExtension_ == nullptr) missing += " TerminateExtension";
  if (!missing.empty()) {
    *error = "the module " + path + " is not an ISAPI extension; it lacks" + missing;
    platform::UnloadModule(handle_);
    handle_ = nullptr;
    return false;
  }

  HSE_VERSION_INFO info{};
  if (!getExtensionVersion_(&info)) {
    *error = "the module " + path + " refused to start: GetExtensionVersion failed";
    // Nothing was started, so there is nothing to terminate.
    platform::UnloadModule(handle_);
    handle_ = nullptr;
    return false;
  }
  version_ = info.dwExtensionVersion;
  description_.assign(info.lpszExtensionDesc, ::strnlen(info.lpszExtensionDesc, sizeof info.lpszExtensionDesc));
  return true;
}

void Module::Unload() {
  if (handle_ == nullptr) return;
  terminateExtension_(HSE_TERM_MUST_UNLOAD);
  platform::UnloadModule(handle_);
  handle_ = nullptr;
}

}  // namespace tarvex::host
