// tarvex-record: turns a program text into its program record and back, with
// the key this build was made with. Both directions go stdin to stdout,
// byte for byte.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/binary_stdio.h"
#include "service/program_record.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: tarvex-record encode|decode\n"
    "  encode  read a program text on stdin, write its program record to stdout\n"
    "  decode  read a program record on stdin, write its program text to stdout\n";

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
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
