// tarvex-record: turns a program text into its program record and back, with
// the key this build was made with (both directions go stdin to stdout, byte
// for byte), and lists what the module answers for each script of a scripts
// directory.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/binary_stdio.h"
#include "service/program_record.h"
#include "tools/scan_command.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: tarvex-record encode|decode\n"
    "       tarvex-record scan DIR\n"
    "  encode    read a program text on stdin, write its program record to stdout\n"
    "  decode    read a program record on stdin, write its program text to stdout\n"
    "  scan DIR  list every script below the scripts directory DIR with what the\n"
    "            module's Default command answers for it, one line each, sorted:\n"
    "              NAME<TAB>program: TEXT   the record of TEXT\n"
    "              NAME<TAB>empty: REASON   an empty answer (status 200, no body)\n"
    "              NAME<TAB>error: REASON   an error page (status 500)\n"
    "              FOLDER\\<TAB>unlisted: REASON   a folder that could not be listed\n"
    "            NAME is the script's name below DIR with '\\' between steps, as a\n"
    "            request names it; control bytes show as \\t, \\n, \\r or \\xNN, and a\n"
    "            '\\' in TEXT as \\\\. Names Windows cannot hold or reach as they stand\n"
    "            are empty answers on every system. On Linux file names and texts\n"
    "            are read in the code page of TARVEX_CODEPAGE, as by the module.\n";

bool ReadAll(std::FILE* in, std::string& data) {
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.append(chunk, got);
  return !std::ferror(in);
}

int WriteAll(const void* data, std::size_t size) {
  if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tarvex-record: cannot write to stdout\n");
    return kExitFailure;
  }
  return 0;
}

int Encode(const std::string& text) {
  if (text.size() > tarvex::kMaxProgramTextLength) {
    std::fprintf(stderr, "tarvex-record: the text has %zu bytes; a record holds at most %zu\n", text.size(),
                 tarvex::kMaxProgramTextLength);
    return kExitFailure;
  }
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    std::fprintf(stderr, "tarvex-record: the text holds a NUL byte at offset %zu; a program text holds none\n", nul);
    return kExitFailure;
  }
  std::vector<unsigned char> record(tarvex::ProgramRecordLength(text.size()));
  tarvex::ScrambleProgram(text.data(), text.size(), record.data());
  return WriteAll(record.data(), record.size());
}

int Decode(const std::string& record) {
  const tarvex::RestoredProgram restored =
      tarvex::RestoreProgram(reinterpret_cast<const unsigned char*>(record.data()), record.size());
  if (!restored.ok()) {
    std::fprintf(stderr, "tarvex-record: bad record of %zu bytes: %s\n", record.size(), restored.error);
    return kExitFailure;
  }
  return WriteAll(restored.text.data(), restored.text.size());
}

int Scan(const char* folder) {
  std::vector<std::string> lines;
  std::string error;
  if (!tarvex::tools::ScanScripts(folder, &lines, &error)) {
    std::fprintf(stderr, "tarvex-record: %s\n", error.c_str());
    return kExitFailure;
  }
  for (const std::string& line : lines) {
    if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) == EOF) break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tarvex-record: cannot write to stdout\n");
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "scan") == 0 && argv[2][0] != '\0') return Scan(argv[2]);
  const bool encode = argc == 2 && std::strcmp(argv[1], "encode") == 0;
  const bool decode = argc == 2 && std::strcmp(argv[1], "decode") == 0;
  if (!encode && !decode) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (!tarvex::platform::UseBinaryStandardStreams()) {
    std::fprintf(stderr, "tarvex-record: cannot switch stdin and stdout to binary mode\n");
    return kExitFailure;
  }
  std::string input;
  if (!ReadAll(stdin, input)) {
    std::fprintf(stderr, "tarvex-record: cannot read stdin\n");
    return kExitFailure;
  }
  return encode ? Encode(input) : Decode(input);
}
