// LoadedModule loads the real module the way a web server loads it.
#pragma once
#include <stdexcept>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/isapi.h"

namespace tarvex::testing {

class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path) {
    std::string error;
    module_ = platform::LoadModule(path.c_str(), &error);
    if (module_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + error);
    getExtensionVersion = reinterpret_cast<GetExtensionVersionFn>(platform::FindExport(module_, "GetExtensionVersion"));
    httpExtensionProc = reinterpret_cast<HttpExtensionProcFn>(platform::FindExport(module_, "HttpExtensionProc"));
    terminateExtension = reinterpret_cast<TerminateExtensionFn>(platform::FindExport(module_, "TerminateExtension"));
  }
  ~LoadedModule() { platform::UnloadModule(module_); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  GetExtensionVersionFn getExtensionVersion = nullptr;
  HttpExtensionProcFn httpExtensionProc = nullptr;
  TerminateExtensionFn terminateExtension = nullptr;

 private:
  platform::LoadedModule* module_;
};

}  // namespace tarvex::testing
