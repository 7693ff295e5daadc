#include "frame/server_extension.h"

#include <cstring>
#include <memory>

#include "frame/status_table.h"
#include "platform/exceptions.h"
#include "platform/host_error.h"
#include "platform/memory.h"
#include "platform/text_compare.h"

namespace tarvex {

CServerExtension* registeredExtension = nullptr;

namespace {

// Size of a body of unknown length in the control block.
constexpr DWORD kUnknownLength = 0xFFFFFFFFu;

constexpr bool IsTrailingBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// From the last byte towards the start, blanks become NUL; the first byte stays.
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

// The POST body, from the C runtime heap like the stream's blocks.
struct BodyBuffer {
  char* data = nullptr;
  ~BodyBuffer() { platform::HeapFree(data); }
  void Allocate(std::size_t size) {
    data = static_cast<char*>(platform::HeapAllocate(size));
    if (data == nullptr) throw CMemoryException();
  }
};

// The taken stream block, returned through the stream that handed it out.
struct TakenBlock {
  CResponseStream* owner = nullptr;
  unsigned char* data = nullptr;
  ~TakenBlock() {
    if (data != nullptr) owner->FreeBlock(data);
  }
};

}  // namespace

CServerExtension::CServerExtension(char delimiterChar) noexcept
    : argumentListLock(nullptr), delimiter(delimiterChar) {
  registeredExtension = this;
  argumentListLock = platform::LockCreate();
}

CServerExtension::~CServerExtension() {
  platform::LockDestroy(argumentListLock);
  argumentListLock = nullptr;
  registeredExtension = nullptr;
}

BOOL CServerExtension::TerminateExtension(DWORD) { return 1; }

BOOL CServerExtension::GetExtensionVersion(HSE_VERSION_INFO* version) {
  version->dwExtensionVersion = 0x40000;
  version->lpszExtensionDesc[0] = '\0';
  return 1;
}

BOOL CServerExtension::PrepareRequest(CRequestContext&) { return 1; }

const CommandMap* CServerExtension::GetCommandMap() { return nullptr; }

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

DWORD CServerExtension::HttpExtensionProc(EXTENSION_CONTROL_BLOCK* block) {
  // Exceptions are caught around the dispatch; one raised anywhere else still
  // must not reach the host: the request then ends as a server error.
  try {
    CRequestContext context(block);
    DWORD result = HSE_STATUS_SUCCESS;
    block->dwHttpStatusCode = 0;
    BodyBuffer body;
    char statusLine[kStatusLineSize];
    TakenBlock taken;
    std::uint32_t contentSize = 0;

    char* text = nullptr;
    char* commandText = nullptr;
    const char* method = block->lpszMethod != nullptr ? block->lpszMethod : "";
    bool readable = registeredExtension != nullptr;
    if (readable && platform::CompareNoCase(method, "GET") == 0) {
      text = block->lpszQueryString;
      context.queryLength = text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
      if (text != nullptr) TrimQueryText(text, context.queryLength);
    } else if (readable && platform::CompareNoCase(method, "POST") == 0) {
      commandText = block->lpszQueryString;
      // A body of unknown length, or more bytes at hand than announced, cannot be read as one text.
      if (block->cbTotalBytes == kUnknownLength || block->cbAvailable > block->cbTotalBytes) {
        readable = false;
      } else {
        body.Allocate(static_cast<std::size_t>(block->cbTotalBytes) + 1);
        DWORD obtained = 0;
        text = ReadRequestBody(context, body.data, &obtained);
        if (text == nullptr) readable = false;
        else TrimQueryText(text, obtained);
      }
    } else {
      readable = false;
    }

    if (!readable || !PrepareRequest(context)) {
      result = HSE_STATUS_ERROR;
    } else {
      block->dwHttpStatusCode = 200;
      DispatchResult dispatched;
      try {
        dispatched = DispatchCommand(context, text, commandText);
      } catch (...) {
        dispatched = dispatchInternalError;
      }
      bool takeStream = true;
      if (dispatched != dispatchOk) {
        if (block->dwHttpStatusCode == 200) {
          result = HSE_STATUS_ERROR;
          block->dwHttpStatusCode = HttpStatusFor(dispatched);
        }
        takeStream = HandleDispatchError(context, dispatched) != 0;
      }
      if (takeStream && context.stream) {
        contentSize = context.stream->contentSize;
        taken.owner = context.stream.get();
        taken.data = context.stream->TakeBuffer();
      }
    }

    FormatStatusLine(statusLine, block->dwHttpStatusCode);
    const std::uint32_t endOfHeaders = context.endOfHeaders < contentSize ? context.endOfHeaders : contentSize;
    const DWORD bodyLength = contentSize - endOfHeaders;

    if (context.sendHeaders) {
      char* headerText = nullptr;
      unsigned char saved = 0;
      if (taken.data != nullptr) {
        saved = taken.data[endOfHeaders];
        taken.data[endOfHeaders] = '\0';
        headerText = reinterpret_cast<char*>(taken.data);
      }
      if (!block->ServerSupportFunction(block->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, statusLine, nullptr,
                                        reinterpret_cast<LPDWORD>(headerText)) &&
          platform::LastHostError() != kConnectionReset) {
        block->dwHttpStatusCode = 500;
        result = HSE_STATUS_ERROR;
      } else if (taken.data != nullptr) {
        taken.data[endOfHeaders] = saved;
        char blankLine[] = "\r\n";
        DWORD size = 2;
        if (!block->WriteClient(block->ConnID, blankLine, &size, 0) ||
            !WriteBody(context, taken.data + endOfHeaders, bodyLength, 0)) {
          block->dwHttpStatusCode = 500;
          result = HSE_STATUS_ERROR;
        }
      }
    }

    if (context.extensionStatus != 0xFFFFFFFFu) result = context.extensionStatus;
    if (result == HSE_STATUS_SUCCESS) block->dwHttpStatusCode = 200;
    return result;
  } catch (...) {
    block->dwHttpStatusCode = 500;
    return HSE_STATUS_ERROR;
  }
}

}  // namespace tarvex
