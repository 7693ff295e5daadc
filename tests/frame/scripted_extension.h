// An extension whose dispatch a test scripts: it makes the request's stream
// as the frame's dispatcher does and then runs the test's handler.
#pragma once
#include <functional>
#include <memory>

#include "frame/server_extension.h"

namespace tarvex::testing {

class ScriptedExtension : public CServerExtension {
 public:
  using Handler = std::function<DispatchResult(ScriptedExtension&, CRequestContext&, char* text, char* commandText)>;

  ScriptedExtension() : CServerExtension('&') {}

  DispatchResult DispatchCommand(CRequestContext& context, char* text, char* commandText) override {
    ++dispatches;
    seenText = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    seenCommandText = commandText != nullptr ? std::optional<std::string>(commandText) : std::nullopt;
    seenQueryLength = context.queryLength;
    if (!noStream) context.stream = CreateResponseStream();
    if (!context.stream) return dispatchNoStream;
    return handler ? handler(*this, context, text, commandText) : dispatchOk;
  }

  BOOL PrepareRequest(CRequestContext& context) override {
    return prepare ? prepare(context) : CServerExtension::PrepareRequest(context);
  }

  Handler handler;
  std::function<BOOL(CRequestContext&)> prepare;
  bool noStream = false;
  int dispatches = 0;
  std::optional<std::string> seenText;
  std::optional<std::string> seenCommandText;
  std::uint32_t seenQueryLength = 0;
};

}  // namespace tarvex::testing
