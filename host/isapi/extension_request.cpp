#include "host/isapi/extension_request.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "host/isapi/response_framing.h"
#include "host/isapi/server_variables.h"
#include "platform/host_error.h"

namespace tarvex::host {
namespace {

// Callbacks report failure the server's way: FALSE, and the code as the thread's last error.
BOOL Fail(DWORD error) {
  platform::SetLastHostError(error);
  return 0;
}

ExtensionRequest* From(HCONN conn) { return static_cast<ExtensionRequest*>(conn); }

constexpr std::size_t kUsualBody = 512;

}  // namespace

ExtensionRequest::ExtensionRequest(RequestFacts facts, ClientSocket* client,
                                   std::chrono::steady_clock::duration lookAfter)
    : facts_(std::move(facts)),
      client_(client),
      lookFrom_(client != nullptr ? std::chrono::steady_clock::now() + lookAfter
                                  : std::chrono::steady_clock::time_point::max()),
      bodyDelivered_(std::min(facts_.body.size(), kFirstBodyPart)) {
  const std::string contentType = HeaderValue(facts_, "Content-Type").value_or("");
  const std::string_view texts[] = {facts_.method, facts_.rawQuery, facts_.pathInfo, facts_.pathTranslated,
                                    contentType};
  std::size_t size = 0;
  for (const std::string_view text : texts) size += text.size() + 1;
  blockTexts_.resize(size);
  char* starts[std::size(texts)];
  char* next = blockTexts_.data();
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    starts[i] = next;
    if (!texts[i].empty()) std::memcpy(next, texts[i].data(), texts[i].size());
    next += texts[i].size() + 1;  // past the NUL that resize left there
  }
  block_.cbSize = sizeof block_;
  block_.dwVersion = kVersion;
  block_.ConnID = this;
  block_.dwHttpStatusCode = 200;
  block_.lpszMethod = starts[0];
  block_.lpszQueryString = starts[1];
  block_.lpszPathInfo = starts[2];
  block_.lpszPathTranslated = starts[3];
  block_.cbTotalBytes = static_cast<DWORD>(facts_.body.size());
  block_.cbAvailable = static_cast<DWORD>(bodyDelivered_);
  block_.lpbData = reinterpret_cast<LPBYTE>(facts_.body.data());
  block_.lpszContentType = starts[4];
  block_.GetServerVariable = &ExtensionRequest::GetServerVariable;
  block_.WriteClient = &ExtensionRequest::WriteClient;
  block_.ReadClient = &ExtensionRequest::ReadClient;
  block_.ServerSupportFunction = &ExtensionRequest::ServerSupportFunction;
}

HttpAnswer ExtensionRequest::Run(const Module& module) {
  DWORD result = HSE_STATUS_ERROR;
  try {
    result = module.HttpExtensionProc(&block_);
  } catch (...) {
    HttpAnswer page = StatusPage(500);
    page.fault = "the module let an exception escape";
    return page;
  }
  return FrameAnswer(std::move(output_), result);
}

bool ExtensionRequest::ClientGone() const {
  if (std::chrono::steady_clock::now() < lookFrom_) return false;
  char byte;
  boost::system::error_code ec;
  client_->receive(boost::asio::buffer(&byte, 1), boost::asio::socket_base::message_peek, ec);
  // A client that has closed its side before its answer came is not waiting for it.
  return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset ||
         ec == boost::asio::error::connection_aborted || ec == boost::asio::error::broken_pipe ||
         ec == boost::asio::error::not_connected;
}

BOOL ExtensionRequest::GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
  if (conn == nullptr || name == nullptr || size == nullptr) return Fail(kErrorInvalidParameter);
  const std::optional<std::string> value = ServerVariable(From(conn)->facts_, name);
  if (!value) return Fail(kErrorInvalidIndex);
  const DWORD needed = static_cast<DWORD>(value->size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return Fail(kErrorInsufficientBuffer);
  }
  std::memcpy(buffer, value->c_str(), needed);
  *size = needed;
  return 1;
}

BOOL ExtensionRequest::WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved) {
  if (conn == nullptr || bytes == nullptr || (buffer == nullptr && *bytes != 0)) return Fail(kErrorInvalidParameter);
  if ((reserved & kHseIoAsync) != 0) return Fail(kErrorInvalidParameter);
  ExtensionRequest& request = *From(conn);
  if (request.ClientGone()) {
    *bytes = 0;
    return Fail(kConnectionReset);
  }
  request.output_.stream.append(static_cast<const char*>(buffer), *bytes);
  request.output_.wroteAnything = true;
  return 1;
}

BOOL ExtensionRequest::ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
  if (conn == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) return Fail(kErrorInvalidParameter);
  ExtensionRequest& request = *From(conn);
  const std::string& body = request.facts_.body;
  const std::size_t count = std::min<std::size_t>(*size, body.size() - request.bodyDelivered_);
  if (count != 0) std::memcpy(buffer, body.data() + request.bodyDelivered_, count);
  request.bodyDelivered_ += count;
  *size = static_cast<DWORD>(count);
  return 1;
}

BOOL ExtensionRequest::ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD dataType) {
  if (conn == nullptr) return Fail(kErrorInvalidParameter);
  if (request != HSE_REQ_SEND_RESPONSE_HEADER) return Fail(kErrorInvalidParameter);
  ExtensionRequest& self = *From(conn);
  // One header block, and only before any body: after that it would be body text.
  if (self.output_.wroteAnything) return Fail(kErrorInvalidParameter);
  if (self.ClientGone()) return Fail(kConnectionReset);
  // The header text travels in the data-type argument; the size is not used.
  const char* status = static_cast<const char*>(buffer);
  const char* headers = reinterpret_cast<const char*>(dataType);
  self.output_.headerSent = true;
  self.output_.wroteAnything = true;
  self.output_.statusLine = status != nullptr ? status : "";
  const std::string_view headerText = headers != nullptr ? headers : "";
  // Room for a short page after the header text, so that the writes after it seldom move it.
  self.output_.stream.reserve(headerText.size() + kUsualBody);
  self.output_.stream.assign(headerText);
  return 1;
}

}  // namespace tarvex::host
