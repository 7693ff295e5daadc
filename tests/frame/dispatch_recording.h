// The dispatch tests' view of a request: it runs through the exported
// HttpExtensionProc against the host double, and the test extension keeps
// the dispatch result and what its handler received.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/command_binding.h"
#include "frame/entry_points.h"
#include "tests/support/host_double.h"

namespace tarvex::testing {

class CRecordingExtension : public CServerExtension {
 public:
  CRecordingExtension() : CServerExtension('&') {}

  DispatchResult DispatchCommand(CRequestContext& context, char* text, char* commandText) override {
    lastResult = CServerExtension::DispatchCommand(context, text, commandText);
    return *lastResult;
  }

  // Handlers note each argument they receive, rendered as text.
  void Note(std::string value) { received.push_back(std::move(value)); }

  std::optional<DispatchResult> lastResult;  // none when the dispatch threw
  std::vector<std::string> received;
  int handlerCalls = 0;
};

// A map of the system's shape: Default, one text argument program, Default
// also the default command.
class CDefaultShapedExtension : public CRecordingExtension {
 public:
  const CommandMap* GetCommandMap() override { return &commandMap; }
  void Default(CRequestContext&, char* program) {
    ++handlerCalls;
    Note(program);
  }
  static CommandMapEntry entries[];
  static const CommandMap commandMap;
};

TARVEX_CONSTINIT inline CommandMapEntry CDefaultShapedExtension::entries[] = {
    CommandEntry<&CDefaultShapedExtension::Default>("Default"),
    ArgumentNames("program"),
    DefaultCommandEntry<&CDefaultShapedExtension::Default>("Default"),
};
TARVEX_CONSTINIT inline const CommandMap CDefaultShapedExtension::commandMap{
    &EntryCountOf<CDefaultShapedExtension::entries>, &CServerExtension::commandMap, CDefaultShapedExtension::entries};

struct DispatchRun {
  DWORD result;                           // what HttpExtensionProc returned
  DWORD status;                           // dwHttpStatusCode afterwards
  std::optional<DispatchResult> dispatched;
  int handlerCalls;
  std::vector<std::string> received;
  std::string queryAfter;                 // the query-string buffer afterwards
  std::string written;                    // everything the client got through WriteClient
};

inline DispatchRun Dispatch(CRecordingExtension& extension, HostRequest request) {
  extension.lastResult.reset();
  extension.received.clear();
  extension.handlerCalls = 0;
  HostDouble host(std::move(request));
  host.Call(&::HttpExtensionProc);
  return {host.result,         host.StatusCode(),   extension.lastResult, extension.handlerCalls,
          extension.received,  host.QueryBuffer(),  host.Written()};
}

inline HostRequest Get(std::string query) {
  HostRequest request;
  request.query = std::move(query);
  return request;
}

inline HostRequest Post(std::string commandText, std::string body) {
  HostRequest request;
  request.method = "POST";
  request.query = std::move(commandText);
  request.body = std::move(body);
  return request;
}

inline DWORD HostResultFor(DispatchResult result) { return result == dispatchOk ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR; }

}  // namespace tarvex::testing
