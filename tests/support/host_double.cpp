#include "tests/support/host_double.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/host_error.h"

namespace tarvex::testing {
namespace {

constexpr DWORD kEcbVersion = 0x00060000;

// Sized to the text and its NUL and no more, so that a sanitizer catches a
// module that reads past the end.
std::unique_ptr<char[]> CopyText(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

std::unique_ptr<char[]> CopyText(const std::optional<std::string>& text) {
  return text ? CopyText(*text) : nullptr;
}

const char* KindName(HostEvent::Kind kind) {
  switch (kind) {
    case HostEvent::ReadClient: return "ReadClient";
    case HostEvent::ServerSupportFunction: return "ServerSupportFunction";
    case HostEvent::WriteClient: return "WriteClient";
    case HostEvent::GetServerVariable: return "GetServerVariable";
  }
  return "?";
}

}  // namespace

std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

HostRequest& HostRequest::AsModIsapi() {
  if (pathInfo && pathInfo->empty()) pathInfo.reset();
  if (pathTranslated && pathTranslated->empty()) pathTranslated.reset();
  if (contentType && contentType->empty()) contentType.reset();
  if (!query) query = std::string();
  nullDataWhenEmpty = true;
  statusCode = 0;
  return *this;
}

// The callbacks the control block carries. Each finds its double through the
// connection handle, records the call and answers as a host would.
//
// Where hosts differ, the double follows the ISAPI documentation (the IIS 6.0
// SDK's pages of the callbacks and of HSE_REQ_SEND_RESPONSE_HEADER, and the
// EXTENSION_CONTROL_BLOCK page of the Windows CE web server), so that a module
// tested here relies on nothing one host happens to do:
// - A null connection handle fails every callback with ERROR_INVALID_PARAMETER,
//   the code GetServerVariable documents for "bad connection handle".
// - GetServerVariable with a null buffer is a buffer too small for the value:
//   ERROR_INSUFFICIENT_BUFFER, and the size needed in *lpdwSize, the protocol
//   documented for sizing a buffer (ERROR_INVALID_PARAMETER is documented for
//   the name and the size pointer only).
// - HSE_REQ_SEND_RESPONSE_HEADER "must be called only once per HTTP request":
//   a second call is refused with ERROR_INVALID_PARAMETER and sends nothing.
// - dwHttpStatusCode is 200 on entry ("the Web Server sets this variable to
//   200"); a request may ask for another, such as the 0 that mod_isapi passes.
// The header text goes to the client as it stands; the documentation asks the
// extension to end it with the blank line itself, which the double records
// and does not check, so that tests see what the module handed over.
struct HostCallbacks {
  static HostDouble* From(HCONN conn) { return static_cast<HostDouble*>(conn); }

  static HostEvent Event(HostEvent::Kind kind, DWORD request = 0) {
    HostEvent event;
    event.kind = kind;
    event.request = request;
    return event;
  }

  static BOOL Fail(HostDouble& host, HostEvent event, DWORD error) {
    event.result = false;
    event.error = error;
    host.events.push_back(std::move(event));
    platform::SetLastHostError(error);
    return 0;
  }

  static BOOL Succeed(HostDouble& host, HostEvent event) {
    event.result = true;
    host.events.push_back(std::move(event));
    return 1;
  }

  static BOOL TARVEX_WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
    if (conn == nullptr) {
      platform::SetLastHostError(kErrorInvalidParameter);
      return 0;
    }
    HostDouble& host = *From(conn);
    HostEvent event = Event(HostEvent::GetServerVariable);
    if (name != nullptr) event.data = name;
    if (size != nullptr) event.asked = *size;
    if (host.faults_.failGetServerVariable) return Fail(host, event, host.faults_.getServerVariableError);
    if (name == nullptr || size == nullptr) return Fail(host, event, kErrorInvalidParameter);

    auto found = host.request_.serverVariables.find(name);
    if (found == host.request_.serverVariables.end()) return Fail(host, event, kErrorInvalidIndex);
    const std::string& value = found->second;
    const DWORD needed = static_cast<DWORD>(value.size() + 1);
    if (buffer == nullptr || *size < needed) {
      *size = needed;
      return Fail(host, event, kErrorInsufficientBuffer);
    }
    std::memcpy(buffer, value.c_str(), needed);
    *size = needed;
    return Succeed(host, event);
  }

  static BOOL TARVEX_WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved) {
    if (conn == nullptr) {
      platform::SetLastHostError(kErrorInvalidParameter);
      return 0;
    }
    HostDouble& host = *From(conn);
    HostEvent event = Event(HostEvent::WriteClient);
    event.reserved = reserved;
    if (bytes != nullptr) event.asked = *bytes;
    if (++host.writeCalls_ == host.faults_.failWriteCall) return Fail(host, event, host.faults_.writeError);
    if (bytes == nullptr || (buffer == nullptr && *bytes != 0)) return Fail(host, event, kErrorInvalidParameter);

    DWORD sent = *bytes;
    if (host.faults_.writeLimit != 0) sent = std::min(sent, host.faults_.writeLimit);
    if (sent != 0) event.data.assign(static_cast<const char*>(buffer), sent);
    host.writes.push_back(event.data);
    *bytes = sent;
    return Succeed(host, event);
  }

  static BOOL TARVEX_WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
    if (conn == nullptr) {
      platform::SetLastHostError(kErrorInvalidParameter);
      return 0;
    }
    HostDouble& host = *From(conn);
    HostEvent event = Event(HostEvent::ReadClient);
    if (size != nullptr) event.asked = *size;
    if (++host.readCalls_ == host.faults_.failReadCall) return Fail(host, event, host.faults_.readError);
    if (size == nullptr || (buffer == nullptr && *size != 0)) return Fail(host, event, kErrorInvalidParameter);

    const std::string& body = host.request_.body;
    std::size_t count = std::min<std::size_t>(*size, body.size() - host.readPosition_);
    const std::vector<DWORD>& pieces = host.request_.readPieces;
    if (host.readPiece_ < pieces.size()) count = std::min<std::size_t>(count, pieces[host.readPiece_++]);
    event.data = body.substr(host.readPosition_, count);
    if (count != 0) std::memcpy(buffer, event.data.data(), count);
    host.readPosition_ += count;
    *size = static_cast<DWORD>(count);
    return Succeed(host, event);
  }

  static BOOL TARVEX_WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                                  LPDWORD dataType) {
    if (conn == nullptr) {
      platform::SetLastHostError(kErrorInvalidParameter);
      return 0;
    }
    HostDouble& host = *From(conn);
    HostEvent event = Event(HostEvent::ServerSupportFunction, request);
    if (size != nullptr) event.asked = *size;
    // For the header request the last argument carries the header text.
    const char* header = reinterpret_cast<const char*>(dataType);
    if (request == HSE_REQ_SEND_RESPONSE_HEADER) {
      ++host.headerCalls;
      if (host.headerSent) {
        if (header != nullptr) event.data = header;
        return Fail(host, event, kErrorInvalidParameter);
      }
      host.statusLine.reset();
      host.headerText.reset();
      host.headerSizeArg.reset();
      if (buffer != nullptr) host.statusLine = static_cast<const char*>(buffer);
      if (header != nullptr) host.headerText = event.data = header;
      if (size != nullptr) host.headerSizeArg = *size;
    }
    if (++host.serverSupportCalls_ == host.faults_.failServerSupportCall)
      return Fail(host, event, host.faults_.serverSupportError);
    if (request != HSE_REQ_SEND_RESPONSE_HEADER) return Fail(host, event, kErrorInvalidParameter);
    host.headerSent = true;
    return Succeed(host, event);
  }
};

HostDouble::HostDouble(HostRequest request, HostFaults faults)
    : request_(std::move(request)), faults_(faults) {
  const std::string& body = request_.body;
  const DWORD available = request_.available.value_or(static_cast<DWORD>(body.size()));
  data_ = std::make_unique<unsigned char[]>(available);  // zero beyond the body, if a test asks for that
  std::memcpy(data_.get(), body.data(), std::min<std::size_t>(available, body.size()));
  readPosition_ = std::min<std::size_t>(available, body.size());

  method_ = CopyText(request_.method);
  query_ = CopyText(request_.query);
  pathInfo_ = CopyText(request_.pathInfo);
  pathTranslated_ = CopyText(request_.pathTranslated);
  contentType_ = CopyText(request_.contentType);

  ecb_.cbSize = sizeof(ecb_);
  ecb_.dwVersion = kEcbVersion;
  ecb_.ConnID = this;
  ecb_.dwHttpStatusCode = request_.statusCode;
  ecb_.lpszMethod = method_.get();
  ecb_.lpszQueryString = query_.get();
  ecb_.lpszPathInfo = pathInfo_.get();
  ecb_.lpszPathTranslated = pathTranslated_.get();
  ecb_.cbTotalBytes = request_.totalBytes.value_or(static_cast<DWORD>(body.size()));
  ecb_.cbAvailable = available;
  ecb_.lpbData = available == 0 && request_.nullDataWhenEmpty ? nullptr : data_.get();
  ecb_.lpszContentType = contentType_.get();
  ecb_.GetServerVariable = &HostCallbacks::GetServerVariable;
  ecb_.WriteClient = &HostCallbacks::WriteClient;
  ecb_.ReadClient = &HostCallbacks::ReadClient;
  ecb_.ServerSupportFunction = &HostCallbacks::ServerSupportFunction;
}

HostDouble::~HostDouble() = default;

EXTENSION_CONTROL_BLOCK* HostDouble::Ecb() { return &ecb_; }

DWORD HostDouble::Call(HttpExtensionProcFn proc) {
  result = proc(&ecb_);
  return result;
}

std::string HostDouble::Written() const {
  std::string all;
  for (const std::string& piece : writes) all += piece;
  return all;
}

std::string HostDouble::HeaderAndBody() const {
  if (!headerSent) return Written();
  return (headerText ? *headerText : std::string("\r\n")) + Written();
}

DWORD HostDouble::StatusCode() const { return ecb_.dwHttpStatusCode; }

std::string HostDouble::QueryBuffer() const { return query_ ? std::string(query_.get()) : std::string(); }

int HostDouble::CallCount(HostEvent::Kind kind) const {
  return static_cast<int>(
      std::count_if(events.begin(), events.end(), [kind](const HostEvent& e) { return e.kind == kind; }));
}

std::string HostDouble::Response() const {
  std::ostringstream out;
  out << "result " << result << ", dwHttpStatusCode " << ecb_.dwHttpStatusCode << "\n";
  out << "status line " << (statusLine ? "\"" + Escaped(*statusLine) + "\"" : std::string("(none)"));
  out << ", size " << (headerSizeArg ? std::to_string(*headerSizeArg) : std::string("(none)"));
  out << ", header text " << (headerText ? "\"" + Escaped(*headerText) + "\"" : std::string("(none)"));
  out << ", written \"" << Escaped(Written()) << "\"\n";
  for (const HostEvent& e : events) {
    out << "  " << KindName(e.kind);
    if (e.kind == HostEvent::ServerSupportFunction) out << " request " << e.request;
    out << " asked " << e.asked;
    if (e.reserved != 0) out << " reserved " << e.reserved;
    out << " \"" << Escaped(e.data) << "\" -> ";
    if (e.result) {
      out << "TRUE";
    } else {
      out << "FALSE, error " << e.error;
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace tarvex::testing
