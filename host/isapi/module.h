// Module holds the ISAPI extension module loaded into this process: its
// entry points and what it said of itself when it started.
#pragma once
#include <string>

#include "platform/dynamic_library.h"
#include "platform/isapi.h"

namespace tarvex::host {

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Loads the module, finds its three entry points and calls GetExtensionVersion.
  // On failure *error holds one line and nothing stays loaded.
  bool Load(const std::string& path, std::string* error);
  // Calls TerminateExtension(HSE_TERM_MUST_UNLOAD), then unloads the module.
  void Unload();

  DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* controlBlock) const { return httpExtensionProc_(controlBlock); }
  const std::string& Description() const { return description_; }
  DWORD Version() const { return version_; }

 private:
  platform::LoadedModule* handle_ = nullptr;
  GetExtensionVersionFn getExtensionVersion_ = nullptr;
  HttpExtensionProcFn httpExtensionProc_ = nullptr;
  TerminateExtensionFn terminateExtension_ = nullptr;
  std::string description_;
  DWORD version_ = 0;
};

}  // namespace tarvex::host
