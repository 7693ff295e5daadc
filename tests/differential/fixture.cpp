#include "tests/differential/fixture.h"

namespace tarvex::testing {
namespace {

std::string Text(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Steps of at most 40 characters, count characters in all, of fill.
std::string LongName(std::size_t count, const std::string& fill) {
  std::string name;
  std::size_t inStep = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (inStep == 40 && i + 1 < count) {
      name += '/';
      inStep = 0;
      continue;
    }
    name += fill;
    ++inStep;
  }
  return name;
}

struct CodePageNames {
  std::uint32_t codePage;
  std::vector<std::string> scripts;  // names of scripts in the code page's own characters
  std::vector<std::pair<std::string, std::string>> casePairs;
  std::vector<std::string> doubleBytes;
  std::vector<char> leadBytes;
};

const CodePageNames& NamesOf(std::uint32_t codePage) {
  static const CodePageNames kPages[] = {
      {1252,
       {"\xE9t\xE9.htm", "\xC6sop/Stra\xDF" "e.htm", "na\xEFve \xFF.htm"},
       {{"\xE9", "\xC9"}, {"\xE6", "\xC6"}, {"\xFF", "\x9F"}, {"\xEF", "\xCF"}},
       {},
       {}},
      {932,
       {"\x93\xFA\x96\x7B/\x95\x5C.htm", "\x82\x60\x82\x61.htm", "\xB1\xB2\xB3.htm", "\x83\x5C\x83\x74\x83\x67.htm"},
       {{"\x82\x81", "\x82\x60"}, {"\x82\x82", "\x82\x61"}, {"\x83\xBF", "\x83\x9F"}},
       {"\x93\xFA", "\x95\x5C", "\x82\x60", "\x81\x5C", "\x83\x5C", "\x81\x40"},
       {'\x81', '\x95', '\xE0', '\xFC'}},
      {936,
       {"\xD6\xD0\xCE\xC4/\xB2\xE2\xCA\xD4.htm", "\xA3\xC1\xA3\xC2.htm", "\x81\x5C.htm"},
       {{"\xA3\xE1", "\xA3\xC1"}, {"\xA3\xE2", "\xA3\xC2"}},
       {"\xD6\xD0", "\xCE\xC4", "\xA3\xC1", "\x81\x5C", "\xA1\xA1"},
       {'\x81', '\xA3', '\xD6', '\xFE'}},
      {949,
       {"\xC7\xD1\xB1\xDB/\xC5\xD7\xBD\xBA\xC6\xAE.htm", "\xA3\xC1\xA3\xC2.htm", "\xA9\xF6.htm"},
       {{"\xA3\xE1", "\xA3\xC1"}, {"\xA3\xE2", "\xA3\xC2"}},
       {"\xC7\xD1", "\xB1\xDB", "\xA3\xC1", "\xA9\xF6", "\xA1\xA1"},
       {'\x81', '\xA3', '\xC7', '\xFE'}},
      {950,
       {"\xA4\xA4\xA4\xE5/\xB4\xFA\xB8\xD5.htm", "\xA2\xCF\xA2\xD0.htm", "\xA5\x5C.htm"},
       {{"\xA2\xE9", "\xA2\xCF"}, {"\xA2\xEA", "\xA2\xD0"}},
       {"\xA4\xA4", "\xA4\xE5", "\xA2\xCF", "\xA5\x5C", "\xA1\x40"},
       {'\x81', '\xA2', '\xA4', '\xF9'}},
  };
  for (const CodePageNames& page : kPages) {
    if (page.codePage == codePage) return page;
  }
  return kPages[0];
}

}  // namespace

Fixture FixtureFor(std::uint32_t codePage, std::size_t rootCharacters) {
  Fixture fixture;
  auto script = [&fixture](const std::string& name, const std::string& content) {
    fixture.files.push_back({"scripts/" + name, content});
    fixture.names.push_back(name);
  };
  script("menu.htm", "<object program=\"abc\"></object>");
  script("sub/page.htm", "<p program=\"in a subfolder\">");
  script("sub/inner/deep.htm", "program=\"deep\"");
  script("hello", "program=\"a file without extension\"");
  script("nomarker.htm", "<p>nothing</p>");
  script("unclosed.htm", "<p program=\"open");
  script("failure.htm", "program=\"x\" Open File Error!!!");
  script("empty.htm", "program=\"\"");
  script(".hidden.htm", "program=\"dot first\"");
  script("a.b.c", "program=\"dots inside\"");
  script("len1015.htm", "program=\"" + Text(1015) + "\"");
  script("len2000.htm", "program=\"" + Text(2000) + "\"");
  fixture.files.push_back({"secret.htm", std::string("program=\"the web root ") + kOutsideMarker + "\""});
  fixture.files.push_back({"elsewhere/secret.htm", std::string("program=\"beside the link ") + kOutsideMarker + "\""});
  fixture.files.push_back({"scripts.htm", std::string("program=\"beside the scripts ") + kOutsideMarker + "\""});
  fixture.files.push_back({"elsewhere/inner/inside.htm", "program=\"through the link\""});
  fixture.names.insert(fixture.names.end(), {"sub", "sub/inner", "link-dir", "link-dir/inside.htm"});

  const CodePageNames& page = NamesOf(codePage);
  for (const std::string& name : page.scripts) script(name, "program=\"" + name + "\"");
  fixture.casePairs = page.casePairs;
  fixture.doubleBytes = page.doubleBytes;
  fixture.leadBytes = page.leadBytes;

  // Full paths of 259 and 260 characters: the web root, "\scripts\long\"
  // (14) and the rest.
  const std::size_t prefix = rootCharacters + 14;
  const std::string fill = page.doubleBytes.empty() ? std::string("l") : page.doubleBytes[0];
  for (std::size_t total : {259u, 260u}) {
    if (prefix + 1 >= total) continue;
    script("long/" + LongName(total - prefix, total == 260 ? fill : std::string("m")),
           "program=\"" + std::to_string(total) + " characters\"");
  }
  return fixture;
}

}  // namespace tarvex::testing
