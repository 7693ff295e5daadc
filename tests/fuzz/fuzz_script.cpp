// Script content through the Default command. The input's first byte picks
// the code page ('0' to '4'); the rest is the content of the script the
// request names, served from memory by the table's file entries. The answer
// must be the one the content calls for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/program_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/host_double.h"

namespace tarvex::fuzzing {
namespace {

const std::string kMarker = "program=\"";
const std::string kNotFound1 = "Not Found!!! ==> Pattern1: program=\"";
const std::string kNotFound2 = "Not Found!!! (after pattern1) ==> Pattern2: \"";

// The content as the reader keeps it: each chunk of 65535 bytes up to its
// first NUL.
std::string ContentRead(const std::string& file) {
  std::string content;
  for (std::size_t at = 0; at < file.size(); at += 65535) {
    const std::string chunk = file.substr(at, 65535);
    content += chunk.substr(0, chunk.find('\0'));
  }
  return content;
}

// The program text the content gives, searched byte by byte (right for a
// code page without lead bytes).
std::string ProgramOf(const std::string& content) {
  const std::size_t first = content.find(kMarker);
  if (first == std::string::npos) return kNotFound1;
  const std::size_t start = first + kMarker.size();
  const std::size_t end = content.find('"', start);
  if (end == std::string::npos) return kNotFound2;
  return content.substr(start, end - start);
}

}  // namespace
}  // namespace tarvex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  using namespace tarvex::fuzzing;
  if (size == 0) return 0;
  const std::uint32_t codePage = UseCodePage(static_cast<unsigned>(data[0] - '0'));
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ServeFilesFrom(file);

  testing::HostRequest request;
  request.query = "Default&program=menu.htm";
  testing::HostDouble host(request);
  fuzzing::AnswerOnce(host);

  const std::string content = ContentRead(file);
  const bool failureText = content.find("Open File Error!!!") != std::string::npos;
  TARVEX_FUZZ_CHECK(host.result == HSE_STATUS_SUCCESS && host.StatusCode() == 200);
  if (host.headerText != kLiveHeader) {
    // The empty answer: the content reads like a failed open, or its program
    // text is too long for a record.
    TARVEX_FUZZ_CHECK(host.statusLine == std::string("200 OK") && host.headerText == std::string("\r\n") &&
                      host.writes.empty());
    const std::size_t longest = codePage == 1252 ? ProgramOf(content).size() : content.size();
    TARVEX_FUZZ_CHECK(failureText || longest > kMaxProgramTextLength);
    return 0;
  }
  TARVEX_FUZZ_CHECK(host.writes.size() == 1);
  const std::string& record = host.writes[0];
  const RestoredProgram restored = RestoreProgram(reinterpret_cast<const unsigned char*>(record.data()), record.size());
  TARVEX_FUZZ_CHECK(restored.ok());
  if (codePage == 1252) {
    TARVEX_FUZZ_CHECK(!failureText);
    TARVEX_FUZZ_CHECK(restored.text == ProgramOf(content));
  } else {
    // By characters a marker may be missed where bytes would find one, never
    // the other way round; a value found is a value that stands in the content.
    TARVEX_FUZZ_CHECK(restored.text == kNotFound1 || restored.text == kNotFound2 ||
                      content.find(kMarker + restored.text + "\"") != std::string::npos);
  }
  return 0;
}
