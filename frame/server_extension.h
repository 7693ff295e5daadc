// CServerExtension is the frame's base class of the module's one extension
// object. A derived class replaces the virtual operations it needs and offers
// its commands through a command map.
#pragma once
#include <cstdint>
#include <memory>

#include "frame/dispatch_result.h"
#include "frame/request_context.h"
#include "frame/response_stream.h"
#include "platform/isapi.h"
#include "platform/lock.h"

namespace tarvex {

struct CommandMap;

// Says when the dispatcher gives a request its response stream.
enum StreamCreation {
  // The dispatcher calls CreateResponseStream before it parses the query
  // text; a null stream gives dispatchNoStream.
  streamBeforeDispatch,
  // The frame's own stream is made when something first writes to it, so a
  // handler that answers through the host costs no stream. Only a class that
  // keeps the frame's CreateResponseStream may ask for it.
  streamOnFirstUse,
};

class CServerExtension {
 public:
  explicit CServerExtension(char delimiter, StreamCreation streams = streamBeforeDispatch) noexcept;
  CServerExtension(const CServerExtension&) = delete;
  CServerExtension& operator=(const CServerExtension&) = delete;

  virtual ~CServerExtension();
  // text: the trimmed query text, cut and decoded in place; commandText: the
  // query string of a POST, null for a GET.
  virtual DispatchResult DispatchCommand(CRequestContext& context, char* text, char* commandText);
  // True when the stream now holds a page to send.
  virtual BOOL HandleDispatchError(CRequestContext& context, std::int32_t result);
  virtual BOOL WriteBody(CRequestContext& context, const void* data, DWORD length, DWORD reserved);
  virtual void ClosePage(CRequestContext& context);
  virtual std::uint32_t BeginHtmlContent(CRequestContext& context);
  virtual void WritePageHead(CRequestContext& context);
  virtual const char* GetPageTitle();
  virtual BOOL TerminateExtension(DWORD flags);
  // Catches what leaves DispatchCommand and lets any other exception out: the
  // exported HttpExtensionProc is the one boundary that keeps it from the host.
  virtual DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* block);
  virtual BOOL GetExtensionVersion(HSE_VERSION_INFO* version);
  virtual std::unique_ptr<CResponseStream> CreateResponseStream();
  virtual BOOL PrepareRequest(CRequestContext& context);
  virtual const CommandMap* GetCommandMap();

  // Appends header text (each line with its own "\r\n") and moves the end of
  // the header block behind everything written so far; returns that offset.
  std::uint32_t AddHeaderText(CRequestContext& context, const char* text);

  // Reads a POST body into buffer (room for cbTotalBytes + 1 bytes); null when
  // the body cannot be read. bytesObtained receives the count actually read.
  char* ReadRequestBody(CRequestContext& context, char* buffer, DWORD* bytesObtained = nullptr);

  platform::LockState* argumentListLock;
  char delimiter;
  StreamCreation streamCreation;

  // The frame's own map: no entries, no base; GetCommandMap above returns
  // none, so a class without a map of its own has no commands.
  static const CommandMap commandMap;
};

// The entry points reach the one registered extension object through this
// pointer.
extern CServerExtension* registeredExtension;

}  // namespace tarvex
