// ExtensionRequest is one request as the module sees it: the control block and
// the callbacks behind it. The body is all there before the module is called,
// so ReadClient never waits; the answer is collected and framed once the module
// returns.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "host/client_socket.h"
#include "host/http/answer.h"
#include "host/isapi/module.h"
#include "host/isapi/module_output.h"
#include "host/isapi/request_facts.h"
#include "platform/error_codes.h"
#include "platform/isapi.h"

namespace tarvex::host {

// Win32 error codes the callbacks leave as the thread's last host error.
using platform::kErrorInsufficientBuffer;
using platform::kErrorInvalidIndex;
using platform::kErrorInvalidParameter;

inline constexpr DWORD kHseIoAsync = 2;

class ExtensionRequest {
 public:
  // The share of the body handed over in lpbData, as IIS does by default.
  static constexpr std::size_t kFirstBodyPart = 48 * 1024;
  // The interface version reported in the control block.
  static constexpr DWORD kVersion = 0x40000;

  // How long a call runs before its callbacks look whether the client has
  // gone. Looking costs a system call each time; a client that leaves
  // during a shorter call only has its answer dropped on the wire.
  static constexpr std::chrono::milliseconds kLookForGoneClientAfter{1};

  // client is looked at (never read or written) to tell whether the client
  // has gone, once the call has run for lookAfter; null when there is none
  // to look at. It must be in non-blocking mode, with no operation of its
  // own running.
  ExtensionRequest(RequestFacts facts, ClientSocket* client,
                   std::chrono::steady_clock::duration lookAfter = kLookForGoneClientAfter);
  ExtensionRequest(const ExtensionRequest&) = delete;
  ExtensionRequest& operator=(const ExtensionRequest&) = delete;

  EXTENSION_CONTROL_BLOCK* ControlBlock() { return &block_; }
  const RequestFacts& Facts() const { return facts_; }
  const ModuleOutput& Output() const { return output_; }
  ModuleOutput TakeOutput() { return std::move(output_); }
  // Hands the request to the module and frames what it sent (see
  // FrameAnswer). The module's call is the boundary where an exception of
  // the module's own stops: the client gets a 500 page in its place.
  HttpAnswer Run(const Module& module);

 private:
  static BOOL TARVEX_WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size);
  static BOOL TARVEX_WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved);
  static BOOL TARVEX_WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL TARVEX_WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                                  LPDWORD dataType);
  bool ClientGone() const;

  RequestFacts facts_;
  ClientSocket* client_;
  const std::chrono::steady_clock::time_point lookFrom_;
  // Writable copies for the block, each ended by a NUL, in one piece: a
  // module may cut its query string in place.
  std::string blockTexts_;
  std::size_t bodyDelivered_;
  ModuleOutput output_;
  EXTENSION_CONTROL_BLOCK block_{};
};

}  // namespace tarvex::host
