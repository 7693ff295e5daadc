// Both builds serve this web root in a differential run: the same names and
// contents, spelled in bytes of the code page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::testing {

// In the program text of every script the fixture places outside the scripts
// directory (and not behind a link inside it): no answer may carry it.
inline constexpr const char* kOutsideMarker = "(outside)";

struct FixtureFile {
  std::string name;  // below the web root, '/' between steps
  std::string content;
};

struct Fixture {
  std::vector<FixtureFile> files;
  // Names below the scripts directory that name a file, a directory or a
  // link; the generator shapes requests from them.
  std::vector<std::string> names;
  // Characters of the code page that differ only in case: lower, upper.
  std::vector<std::pair<std::string, std::string>> casePairs;
  // Characters of two bytes, and lead bytes, of the code page.
  std::vector<std::string> doubleBytes;
  std::vector<char> leadBytes;
};

// The fixture for a code page and a web root of rootCharacters characters
// (in Windows' spelling): it includes names whose full path is just within
// and at the 260-character limit. The link "scripts/link-dir" to
// "../elsewhere/inner" is not among the files: the run makes it (Wine
// cannot).
Fixture FixtureFor(std::uint32_t codePage, std::size_t rootCharacters);

}  // namespace tarvex::testing
