// A request through HttpExtensionProc, as a host hands it over: method,
// query, SCRIPT_NAME and a POST body split between lpbData and ReadClient,
// in each code page the module knows. The input is lines: the code page
// (0 to 4), the method, SCRIPT_NAME, the query, the body bytes in lpbData,
// the sizes ReadClient delivers (comma-separated), and the body to the end.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/program_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/host_double.h"

namespace tarvex::fuzzing {
namespace {


testing::HostRequest RequestFrom(Lines& in) {
  testing::HostRequest request;
  request.method = in.Next();
  request.serverVariables["SCRIPT_NAME"] = in.Next();
  request.query = in.Next();
  const std::uint32_t available = in.NextNumber();
  const std::string pieces = in.Next();
  request.body = in.Rest();
  request.available = static_cast<DWORD>(std::min<std::size_t>(available, request.body.size()));
  for (std::size_t at = 0; at < pieces.size() && request.readPieces.size() < 8;) {
    request.readPieces.push_back(static_cast<DWORD>(std::strtoul(pieces.c_str() + at, nullptr, 10) % 4096));
    const std::size_t comma = pieces.find(',', at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return request;
}

// A header block as the host takes it: header lines, each ended by CR LF,
// then the blank line; or the blank line alone.
bool IsWholeHeaderBlock(const std::string& text) {
  const std::size_t end = text.find("\r\n\r\n");
  return text == "\r\n" || (end != std::string::npos && end + 4 == text.size());
}

// What any request may get: a result the host knows, 200 on success, a whole
// header block whenever a header is sent, and a live answer that carries one
// whole program record.
void CheckAnswer(const testing::HostDouble& host) {
  TARVEX_FUZZ_CHECK(host.result == HSE_STATUS_SUCCESS || host.result == HSE_STATUS_ERROR);
  if (host.result == HSE_STATUS_SUCCESS) TARVEX_FUZZ_CHECK(host.StatusCode() == 200);
  TARVEX_FUZZ_CHECK(host.headerCalls <= 1);
  if (host.headerCalls == 1) TARVEX_FUZZ_CHECK(host.headerText && IsWholeHeaderBlock(*host.headerText));
  if (host.headerText == kLiveHeader) {
    TARVEX_FUZZ_CHECK(!host.statusLine && host.writes.size() == 1);
    const std::string& record = host.writes[0];
    TARVEX_FUZZ_CHECK(RestoreProgram(reinterpret_cast<const unsigned char*>(record.data()), record.size()).ok());
  }
}

}  // namespace
}  // namespace tarvex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  fuzzing::Lines in(data, size);
  fuzzing::UseCodePage(in.NextNumber());
  testing::HostDouble host(fuzzing::RequestFrom(in));
  fuzzing::AnswerOnce(host);
  fuzzing::CheckAnswer(host);
  return 0;
}
