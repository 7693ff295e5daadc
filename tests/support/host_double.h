// A fake ISAPI web server for tests: builds one request's control block,
// answers its callbacks the way a host does and records every call.
//
// One HostDouble serves one request. It keeps no global state, so any number
// of doubles may serve requests on as many threads at once; a single double
// is used by one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/isapi.h"

namespace tarvex::testing {

// Win32 error codes the double reports.
using platform::kErrorInsufficientBuffer;
using platform::kErrorInvalidIndex;
using platform::kErrorInvalidParameter;

// dwHttpStatusCode as a host hands the block over (see host_double.cpp).
inline constexpr DWORD kStatusOnEntry = 200;

// Bytes as C escapes would write them, for readable test output.
std::string Escaped(const std::string& bytes);

struct HostRequest {
  std::string method = "GET";
  std::optional<std::string> query = std::string();           // nullopt -> lpszQueryString is null
  std::optional<std::string> pathInfo = std::string();        // nullopt -> lpszPathInfo is null
  std::optional<std::string> pathTranslated = std::string();  // nullopt -> lpszPathTranslated is null
  std::optional<std::string> contentType = std::string();     // nullopt -> lpszContentType is null
  DWORD statusCode = kStatusOnEntry;                          // dwHttpStatusCode on entry
  std::string body;                                           // POST body bytes (may hold NULs)
  std::optional<DWORD> totalBytes;                            // cbTotalBytes; default body.size()
  std::optional<DWORD> available;  // cbAvailable: bytes of body given in lpbData; default all of it
  bool nullDataWhenEmpty = false;  // lpbData is null when it holds no bytes
  // ReadClient delivers at most readPieces[k] bytes on its k-th answered call;
  // once they are used up, as much as asked (bounded by what remains). A piece
  // of 0 makes that call report the end of the data.
  std::vector<DWORD> readPieces;
  std::map<std::string, std::string> serverVariables{{"SCRIPT_NAME", "/scripts/tarvex.dll"}};

  // The block as Apache's mod_isapi fills it: absent texts as null pointers
  // rather than empty ones (only the query string is always there), no data
  // pointer without a body, and the status 0.
  HostRequest& AsModIsapi();
};

struct HostFaults {
  // The n-th (1-based) call of a callback returns FALSE with the given last
  // error; 0 = never.
  int failServerSupportCall = 0;
  DWORD serverSupportError = 0;
  int failWriteCall = 0;
  DWORD writeError = 0;
  int failReadCall = 0;
  DWORD readError = 0;
  bool failGetServerVariable = false;  // every call fails
  DWORD getServerVariableError = 0;
  DWORD writeLimit = 0;  // when non-zero, WriteClient sends at most this many bytes per call
};

struct HostEvent {
  enum Kind { ReadClient, ServerSupportFunction, WriteClient, GetServerVariable } kind;
  DWORD request = 0;  // HSE request code for ServerSupportFunction
  // Bytes written / read / the variable name; the header text of a header request.
  std::string data;
  bool result = false;
  DWORD asked = 0;  // *lpdwSize (*lpdwBytes) as the call came in; 0 when the pointer was null
  DWORD error = 0;  // the last error a failed call set
  DWORD reserved = 0;  // WriteClient's dwReserved
};

class HostDouble {
 public:
  explicit HostDouble(HostRequest request = {}, HostFaults faults = {});
  ~HostDouble();
  // The control block points into the double and carries it as ConnID.
  HostDouble(const HostDouble&) = delete;
  HostDouble& operator=(const HostDouble&) = delete;

  // The control block: cbSize = sizeof, dwVersion = 0x00060000, ConnID = this,
  // lpszLogData empty, the rest as the request gives it. Its text buffers are
  // writable, NUL-terminated, exactly as long as their text and stable for
  // the double's lifetime.
  EXTENSION_CONTROL_BLOCK* Ecb();
  DWORD Call(HttpExtensionProcFn proc);  // calls proc(Ecb()), stores and returns the result
  DWORD result = 0;

  // What the "server" saw. The header fields describe the last
  // HSE_REQ_SEND_RESPONSE_HEADER call, failed or not, but for one refused
  // because a header had been sent already: they keep describing that header.
  bool headerSent = false;  // a successful HSE_REQ_SEND_RESPONSE_HEADER happened
  int headerCalls = 0;      // HSE_REQ_SEND_RESPONSE_HEADER calls, failed ones too
  std::optional<std::string> statusLine;  // nullopt when the status pointer was null
  std::optional<std::string> headerText;  // nullopt when the header text pointer was null
  std::optional<DWORD> headerSizeArg;     // value behind lpdwSize when non-null
  std::vector<std::string> writes;        // each successful WriteClient's bytes, in order
  std::vector<HostEvent> events;          // every callback in order, failed ones too

  std::string Written() const;              // all writes concatenated
  // What a host that writes the header text as it stands (IIS) sends after
  // the status line and its own header lines: the header text, or the blank
  // line that ends a block with none, then every write. Without a header
  // the writes alone.
  std::string HeaderAndBody() const;
  DWORD StatusCode() const;                 // ecb.dwHttpStatusCode now
  std::string QueryBuffer() const;          // the query-string buffer now, up to its first NUL; "" when null
  int CallCount(HostEvent::Kind kind) const;  // events of that kind
  std::string Response() const;             // a rendering for readable test failures

 private:
  friend struct HostCallbacks;

  HostRequest request_;
  HostFaults faults_;
  EXTENSION_CONTROL_BLOCK ecb_{};
  std::unique_ptr<char[]> method_;
  std::unique_ptr<char[]> query_;
  std::unique_ptr<char[]> pathInfo_;
  std::unique_ptr<char[]> pathTranslated_;
  std::unique_ptr<char[]> contentType_;
  std::unique_ptr<unsigned char[]> data_;  // exactly cbAvailable bytes
  std::size_t readPosition_ = 0;           // next body byte ReadClient serves
  std::size_t readPiece_ = 0;
  int readCalls_ = 0;
  int writeCalls_ = 0;
  int serverSupportCalls_ = 0;
};

}  // namespace tarvex::testing
