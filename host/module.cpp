#include "host/module.h"

#include <dlfcn.h>

#include <cstring>

namespace tarvex::host {

Module::~Module() { Unload(); }

bool Module::Load(const std::string& path, std::string* error) {
  // A bare name would send dlopen searching the library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = ::dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = ::dlerror();
    *error = "cannot load the module " + path + ": " + (reason != nullptr ? reason : "unknown error");
    return false;
  }
  getExtensionVersion_ = reinterpret_cast<GetExtensionVersionFn>(::dlsym(handle_, "GetExtensionVersion"));
  httpExtensionProc_ = reinterpret_cast<HttpExtensionProcFn>(::dlsym(handle_, "HttpExtensionProc"));
  terminateExtension_ = reinterpret_cast<TerminateExtensionFn>(::dlsym(handle_, "TerminateExtension"));
  std::string missing;
  if (getExtensionVersion_ == nullptr) missing += " GetExtensionVersion";
  if (httpExtensionProc_ == nullptr) missing += " HttpExtensionProc";
  if (terminateExtension_ == nullptr) missing += " TerminateExtension";
  if (!missing.empty()) {
    *error = "the module " + path + " is not an ISAPI extension; it lacks" + missing;
    ::dlclose(handle_);
    handle_ = nullptr;
    return false;
  }

  HSE_VERSION_INFO info{};
  if (!getExtensionVersion_(&info)) {
    *error = "the module " + path + " refused to start: GetExtensionVersion failed";
    // Nothing was started, so there is nothing to terminate.
    ::dlclose(handle_);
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
  ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace tarvex::host
