// What the fuzz targets share: a failed property ends the run with a report,
// the code page of an input, the web root the module reads from the
// registry, and files served from memory through the system-call table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::testing {
class HostDouble;
}

namespace tarvex::fuzzing {

inline const std::string kLiveHeader = "Content-Type: application/live\r\n\r\n";

// Ends the run as a finding, naming the property that failed.
[[noreturn]] void Fail(const char* property);

#define TARVEX_FUZZ_CHECK(condition) \
  do {                               \
    if (!(condition)) ::tarvex::fuzzing::Fail(#condition); \
  } while (0)

// The five ANSI code pages the module knows: 1252, 932, 936, 949 and 950,
// picked by selector modulo 5. Returns the one now in use.
std::uint32_t UseCodePage(unsigned selector);

// A web root in a temporary directory, made on the first call and removed
// at exit, with scripts/menu.htm and scripts/sub/page.htm in it; the table's
// registry entries answer its Virtual Roots mapping from memory.
const std::string& PublishWebRoot();

// Publishes the web root, loads the extension, lets it answer the host's
// request through the exported HttpExtensionProc and unloads it again, so
// that every request is the first after a load.
void AnswerOnce(testing::HostDouble& host);

// From now on the table's file entries open every path as a file holding
// content (the bytes are not copied; they must outlive the reads). Each
// read hands over at most what it asks for.
void ServeFilesFrom(std::string_view content);

// The lines of an input: Next gives the text up to the next line feed.
class Lines {
 public:
  Lines(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  std::string Next();
  // A decimal number at the start of the next line; 0 when there is none.
  std::uint32_t NextNumber();
  std::string Rest() const { return std::string(rest_); }

 private:
  std::string_view rest_;
};

}  // namespace tarvex::fuzzing
