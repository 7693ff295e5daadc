#include "frame/server_extension.h"

#include <cstring>
#include <limits>
#include <memory>

#include "frame/command_dispatch.h"
#include "frame/command_map.h"
#include "frame/error_pages.h"
#include "frame/name_compare.h"
#include "frame/status_table.h"
#include "platform/exceptions.h"
#include "platform/host_error.h"
#include "platform/memory.h"

namespace tarvex {

CServerExtension* registeredExtension = nullptr;

namespace {

std::uint32_t NoEntries() noexcept { return 0; }

// The control block gives a body of unknown length this size.
constexpr DWORD kUnknownLength = 0xFFFFFFFFu;

constexpr bool IsTrailingBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Turns trailing blanks into NULs, from the last byte towards the start; the
// first byte stays.
void TrimQueryText(char* text, std::uint32_t length) {
  for (std::uint32_t pos = length; pos > 1 && IsTrailingBlank(text[pos - 1]); --pos) text[pos - 1] = '\0';
}

std::uint32_t HttpStatusFor(DispatchResult result) {
  switch (result) {
    case dispatchBadArgumentCount:
    case dispatchBadArgument:
      return 400;
    case dispatchNoSuchCommand:
      return 501;
    case dispatchNoStream:
      return 204;
    default:
      return 500;
  }
}

// The POST body comes from the C runtime heap, like the stream's blocks.
struct BodyBuffer {
  char* data = nullptr;
  // A GET has no body, and its request need not call into the heap for it.
  ~BodyBuffer() {
    if (data != nullptr) platform::HeapFree(data);
  }
  void Allocate(std::size_t size) {
    data = static_cast<char*>(platform::HeapAllocate(size));
    if (data == nullptr) throw CMemoryException();
  }
};

// A request is dispatched with this query text; when none is readable, the
// request ends before dispatch.
struct QueryText {
  bool readable = false;
  char* text = nullptr;
  char* commandText = nullptr;
};

// The answer holds what the frame sends after dispatch: the result so far and
// the stream's content, which is taken from the stream and returned to it.
struct Answer {
  DWORD result = HSE_STATUS_SUCCESS;
  std::uint32_t contentSize = 0;
  CResponseStream* owner = nullptr;
  unsigned char* taken = nullptr;

  Answer() = default;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    if (taken != nullptr) owner->FreeBlock(taken);
  }
};

// A header block ends with the blank line and the NUL that ends the block as
// a text for the host.
constexpr unsigned char kHeaderEnd[] = {'\r', '\n', '\0'};
constexpr std::uint32_t kHeaderEndSize = sizeof kHeaderEnd;

// The header end goes behind the header text in the taken block, over the
// start of the body while the header is sent; behind a short body it reaches
// past the content, so the block must have that room. The zero byte the stream
// appends when it hands the block over then needs no growth either.
void MakeRoomForTheHeaderEnd(CResponseStream& stream) {
  if (stream.contentSize > std::numeric_limits<std::uint32_t>::max() - kHeaderEndSize) throw CMemoryException();
  stream.EnsureCapacity(stream.contentSize + kHeaderEndSize);
}

// Ends the header text of a taken block with kHeaderEnd for as long as it
// lives, and puts back the bytes it covered when it goes.
class EndedHeaderText {
 public:
  EndedHeaderText(unsigned char* taken, std::uint32_t endOfHeaders) noexcept
      : text_(taken), end_(taken + endOfHeaders) {
    std::memcpy(covered_, end_, kHeaderEndSize);
    std::memcpy(end_, kHeaderEnd, kHeaderEndSize);
  }
  EndedHeaderText(const EndedHeaderText&) = delete;
  EndedHeaderText& operator=(const EndedHeaderText&) = delete;
  ~EndedHeaderText() { std::memcpy(end_, covered_, kHeaderEndSize); }

  char* Text() const noexcept { return reinterpret_cast<char*>(text_); }

 private:
  unsigned char* text_;
  unsigned char* end_;
  unsigned char covered_[kHeaderEndSize];
};

// Sends the status line and the whole header block in the one header request.
// The host takes the text as header lines to add to its own, ended by the
// blank line. With no header text the block is that blank line alone, so that
// a host which reads the block, rather than writing it out as it stands,
// still sees the end of the header and so a response. Returns true when the
// host took it, or when the client has gone (the frame then goes on as if it
// had).
bool SendHeaderBlock(EXTENSION_CONTROL_BLOCK* block, char* statusLine, const Answer& answer,
                     std::uint32_t endOfHeaders) {
  char emptyBlock[] = "\r\n";
  BOOL sent;
  if (answer.taken != nullptr) {
    const EndedHeaderText header(answer.taken, endOfHeaders);
    sent = block->ServerSupportFunction(block->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, statusLine, nullptr,
                                        reinterpret_cast<LPDWORD>(header.Text()));
  } else {
    sent = block->ServerSupportFunction(block->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, statusLine, nullptr,
                                        reinterpret_cast<LPDWORD>(emptyBlock));
  }
  return sent || platform::LastHostError() == kConnectionReset;
}

// Step 1 takes the query string of a GET, or the body of a POST, and trims
// its trailing blanks. Any other method, or a body that cannot be read as one
// text, gives nothing readable.
QueryText TakeRequest(CServerExtension& extension, CRequestContext& context, BodyBuffer& body) {
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  if (registeredExtension == nullptr) return {};
  const char* method = block->lpszMethod != nullptr ? block->lpszMethod : "";
  if (SameName(method, "GET")) {
    char* text = block->lpszQueryString;
    context.queryLength = text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
    if (text != nullptr) TrimQueryText(text, context.queryLength);
    return {true, text, nullptr};
  }
  if (!SameName(method, "POST")) return {};
  // A body of unknown length, or more bytes at hand than announced, cannot be read as one text.
  if (block->cbTotalBytes == kUnknownLength || block->cbAvailable > block->cbTotalBytes) return {};
  body.Allocate(static_cast<std::size_t>(block->cbTotalBytes) + 1);
  DWORD obtained = 0;
  char* text = extension.ReadRequestBody(context, body.data, &obtained);
  if (text == nullptr) return {};
  TrimQueryText(text, obtained);
  // A POST names its command in the query string.
  return {true, text, block->lpszQueryString};
}

// Step 2 dispatches under the request's exception boundary; a failed dispatch
// maps to a status and its error page. Then it takes the stream's content for
// sending.
void Dispatch(CServerExtension& extension, CRequestContext& context, const QueryText& query, Answer& answer) {
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  if (!query.readable || !extension.PrepareRequest(context)) {
    answer.result = HSE_STATUS_ERROR;
    return;
  }
  block->dwHttpStatusCode = 200;
  DispatchResult dispatched;
  try {
    dispatched = extension.DispatchCommand(context, query.text, query.commandText);
  } catch (...) {
    dispatched = dispatchInternalError;
  }
  if (dispatched != dispatchOk) {
    if (block->dwHttpStatusCode == 200) {
      answer.result = HSE_STATUS_ERROR;
      block->dwHttpStatusCode = HttpStatusFor(dispatched);
    }
    if (!extension.HandleDispatchError(context, dispatched)) return;
  }
  if (CResponseStream* stream = context.stream.Existing()) {
    if (stream->block != nullptr) MakeRoomForTheHeaderEnd(*stream);
    answer.contentSize = stream->contentSize;
    answer.owner = stream;
    answer.taken = stream->TakeBuffer();
  }
}

// Step 3 sends the status line, header block and body through the host,
// unless the handler answered by itself, and returns what the host is told.
DWORD SendAnswer(CServerExtension& extension, CRequestContext& context, Answer& answer) {
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  if (context.sendHeaders) {
    char statusLine[kStatusLineSize];
    FormatStatusLine(statusLine, block->dwHttpStatusCode);
    const std::uint32_t endOfHeaders =
        context.endOfHeaders < answer.contentSize ? context.endOfHeaders : answer.contentSize;
    if (!SendHeaderBlock(block, statusLine, answer, endOfHeaders)) {
      block->dwHttpStatusCode = 500;
      answer.result = HSE_STATUS_ERROR;
    } else if (answer.taken != nullptr &&
               !extension.WriteBody(context, answer.taken + endOfHeaders, answer.contentSize - endOfHeaders, 0)) {
      block->dwHttpStatusCode = 500;
      answer.result = HSE_STATUS_ERROR;
    }
  }
  DWORD result = answer.result;
  if (context.extensionStatus != 0xFFFFFFFFu) result = context.extensionStatus;
  if (result == HSE_STATUS_SUCCESS) block->dwHttpStatusCode = 200;
  return result;
}

}  // namespace

TARVEX_CONSTINIT const CommandMap CServerExtension::commandMap{&NoEntries, nullptr, nullptr};

CServerExtension::CServerExtension(char delimiterChar, StreamCreation streams) noexcept
    : argumentListLock(nullptr), delimiter(delimiterChar), streamCreation(streams) {
  registeredExtension = this;
  argumentListLock = platform::LockCreate();
}

CServerExtension::~CServerExtension() {
  platform::LockDestroy(argumentListLock);
  argumentListLock = nullptr;
  registeredExtension = nullptr;
}

DWORD CServerExtension::HttpExtensionProc(EXTENSION_CONTROL_BLOCK* block) {
  // Exceptions are caught around the dispatch only. One raised anywhere else
  // leaves this function, destroying the context on its way; the exported
  // entry point catches it before it reaches the host.
  CRequestContext context(block);
  block->dwHttpStatusCode = 0;
  BodyBuffer body;
  const QueryText query = TakeRequest(*this, context, body);
  Answer answer;
  Dispatch(*this, context, query, answer);
  return SendAnswer(*this, context, answer);
}

DispatchResult CServerExtension::DispatchCommand(CRequestContext& context, char* text, char* commandText) {
  return DispatchQuery(*this, context, text, commandText);
}

BOOL CServerExtension::HandleDispatchError(CRequestContext& context, std::int32_t) {
  return WriteErrorPage(*this, context);
}

char* CServerExtension::ReadRequestBody(CRequestContext& context, char* buffer, DWORD* bytesObtained) {
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  const DWORD total = block->cbTotalBytes;
  DWORD obtained = block->cbAvailable;
  if (obtained > 0) std::memcpy(buffer, block->lpbData, obtained);
  buffer[obtained] = '\0';
  while (obtained < total) {
    DWORD size = total - obtained;
    const DWORD asked = size;
    if (!block->ReadClient(block->ConnID, buffer + obtained, &size)) return nullptr;
    if (size == 0) break;  // the client sent all it will send
    if (size > asked) return nullptr;  // a host that delivers more than asked for cannot be trusted
    obtained += size;
  }
  buffer[obtained] = '\0';
  context.queryLength = total;
  if (bytesObtained != nullptr) *bytesObtained = obtained;
  return buffer;
}

BOOL CServerExtension::WriteBody(CRequestContext& context, const void* data, DWORD length, DWORD reserved) {
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  if (context.writeChunkSize == 0) {
    DWORD size = length;
    return block->WriteClient(block->ConnID, const_cast<void*>(data), &size, reserved);
  }
  auto* next = static_cast<const unsigned char*>(data);
  BOOL result = 1;
  while (length > 0) {
    DWORD size = length < context.writeChunkSize ? length : context.writeChunkSize;
    const DWORD handed = size;
    result = block->WriteClient(block->ConnID, const_cast<unsigned char*>(next), &size, reserved);
    if (!result) break;
    // A host that reports nothing (or more than handed) sent would stall the loop.
    if (size == 0 || size > handed) return 0;
    next += size;
    length -= size;
  }
  return result;
}

// The page helpers write the standard pieces of an HTML page into the
// request's stream.

std::unique_ptr<CResponseStream> CServerExtension::CreateResponseStream() {
  return std::make_unique<CResponseStream>(CResponseStream::kDefaultGrowStep);
}

std::uint32_t CServerExtension::AddHeaderText(CRequestContext& context, const char* text) {
  // Without a stream there is nowhere to write: the end of the headers stays.
  if (!context.stream) return context.endOfHeaders;
  if (text != nullptr) context.stream->AppendText(text);
  context.endOfHeaders = context.stream->contentSize;
  return context.endOfHeaders;
}

std::uint32_t CServerExtension::BeginHtmlContent(CRequestContext& context) {
  return AddHeaderText(context, "Content-Type: text/html\r\n");
}

const char* CServerExtension::GetPageTitle() { return "Default MFC Web Server Extension"; }

void CServerExtension::WritePageHead(CRequestContext& context) {
  if (context.stream) context.stream->AppendText("<html><head><title>");
  const char* title = GetPageTitle();
  if (context.stream && title != nullptr) context.stream->AppendText(title);
  if (context.stream) context.stream->AppendText("</title></head><body>");
}

void CServerExtension::ClosePage(CRequestContext& context) {
  if (context.stream) context.stream->AppendText("</body></html>");
}

BOOL CServerExtension::TerminateExtension(DWORD) { return 1; }

BOOL CServerExtension::GetExtensionVersion(HSE_VERSION_INFO* version) {
  version->dwExtensionVersion = 0x40000;
  version->lpszExtensionDesc[0] = '\0';
  return 1;
}

BOOL CServerExtension::PrepareRequest(CRequestContext&) { return 1; }

const CommandMap* CServerExtension::GetCommandMap() { return nullptr; }

}  // namespace tarvex
