// CTarvexExtension is the system's own extension. It offers the Default
// command, which answers with the program record of a script in the web
// server's scripts directory.
#pragma once
#include <atomic>
#include <string>

#include "frame/command_map.h"
#include "frame/server_extension.h"
#include "platform/lock.h"

namespace tarvex {

inline constexpr const char* kVirtualRootsKey = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
inline constexpr const char* kWebRootFallback = "Can not get ABS Path of Scripts";
inline constexpr std::string_view kRegistryError = "Registry Error!!!";

// Returns the value followed by "<BR>", or a failure report that begins with
// "Registry Error!!!".
std::string ReadRegistryString(const char* subKey, const char* valueName);

// The class is final because its requests make the frame's own stream on
// first use, which only a class that keeps the frame's CreateResponseStream
// may ask for.
class CTarvexExtension final : public CServerExtension {
 public:
  // The constructor never throws, since it runs while the module loads. When
  // memory or a lock runs out it leaves registeredExtension empty, and the
  // module declines to serve.
  CTarvexExtension() noexcept;
  ~CTarvexExtension() override;

  BOOL TerminateExtension(DWORD flags) override;
  BOOL GetExtensionVersion(HSE_VERSION_INFO* version) override;
  const CommandMap* GetCommandMap() override;

  // Default is the command: it answers with the program record of the script
  // named program. It lives in default_command.cpp, beside
  // ResolveScriptsDirectory, the step that its first request runs.
  void Default(CRequestContext& context, char* program);

  static CommandMapEntry commandEntries[];
  static const CommandMap commandMap;

  const std::string& WebRoot() const { return webRoot_; }
  const std::string& ScriptsDirectory() const { return scriptsDirectory_; }
  bool Initialized() const { return initialized_.load(std::memory_order_acquire); }

 private:
  // Works the scripts directory out from the request's script name; returns
  // false when the host cannot tell it.
  bool ResolveScriptsDirectory(CRequestContext& context);

  std::atomic<bool> initialized_{false};
  platform::CriticalSection initLock_;
  std::string scriptsDirectory_;
  std::string webRoot_;
};

}  // namespace tarvex
