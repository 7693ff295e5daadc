// Stands in for the system programs that install.cmd and uninstall.cmd call
// (appcmd, dism, icacls, powershell, fltmc): appends the command line it was
// given, without its own name and exactly as the program would parse it, as
// one line to the file named by TARVEX_COMMAND_LOG. The call whose number is
// TARVEX_COMMAND_FAIL_AT fails with exit status 1; every other succeeds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The command line after the program's name, which may stand in quotes.
const char* Arguments(const char* line) {
  const bool quoted = *line == '"';
  if (quoted) ++line;
  while (*line != '\0' && (quoted ? *line != '"' : *line != ' ' && *line != '\t')) ++line;
  if (quoted && *line == '"') ++line;
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

int CountLines(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  int lines = 0;
  for (int c; (c = std::fgetc(file)) != EOF;) lines += c == '\n';
  std::fclose(file);
  return lines;
}

}  // namespace

int main() {
  const char* log = std::getenv("TARVEX_COMMAND_LOG");
  if (log == nullptr) return 2;
  const int call = CountLines(log) + 1;
  std::FILE* file = std::fopen(log, "ab");
  if (file == nullptr) return 2;
  std::fprintf(file, "%s\n", Arguments(::GetCommandLineA()));
  std::fclose(file);
  const char* failAt = std::getenv("TARVEX_COMMAND_FAIL_AT");
  return failAt != nullptr && std::atoi(failAt) == call ? 1 : 0;
}
