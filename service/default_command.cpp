// The Default command sends the program attribute of a script back as its
// program record, under the content type application/live.
#include <cstring>
#include <memory>

#include "frame/ansi_text.h"
#include "service/program_record.h"
#include "service/script_path.h"
#include "service/script_scan.h"
#include "service/tarvex_extension.h"

namespace tarvex {

namespace {

constexpr DWORD kVariableArea = 1024;
constexpr DWORD kHeaderArea = 1024;
constexpr char kLiveHeader[] = "Content-Type: application/live\r\n\r\n";
// Longer paths cannot name a file the host could open for us.
constexpr std::size_t kScriptPathArea = 4096;
// The record of a program text of up to 1015 bytes fits on the stack; a
// longer one gets an area of its own.
constexpr std::size_t kRecordArea = 1024;

}  // namespace

bool CTarvexExtension::ResolveScriptsDirectory(CRequestContext& context) {
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  char scriptName[kVariableArea];
  DWORD size = kVariableArea;
  char variable[] = "SCRIPT_NAME";
  if (!block->GetServerVariable(block->ConnID, variable, scriptName, &size)) return false;
  // A host that filled the area without ending the text has not told us the name.
  if (std::memchr(scriptName, '\0', kVariableArea) == nullptr) return false;

  std::string part(scriptName);
  std::size_t lastSlash = kNotFound;
  for (std::size_t pos = FindAnsiChar(part, '/'); pos != kNotFound; pos = FindAnsiChar(part, '/', pos + 1)) {
    lastSlash = pos;
  }
  part.resize(lastSlash == kNotFound ? 0 : lastSlash);
  for (std::size_t pos = FindAnsiChar(part, '/'); pos != kNotFound; pos = FindAnsiChar(part, '/', pos + 1)) {
    part[pos] = '\\';
  }
  scriptsDirectory_ = webRoot_ + part;
  return true;
}

void CTarvexExtension::Default(CRequestContext& context, char* program) {
  if (!initialized_.load(std::memory_order_acquire)) {
    // Without a lock (memory ran out at load) the step cannot be run safely.
    if (!initLock_.Valid()) return;
    platform::LockHolder hold(initLock_);
    if (!initialized_.load(std::memory_order_relaxed)) {
      // Without the script name there is no directory yet: answer empty and
      // let the next request try again.
      if (!ResolveScriptsDirectory(context)) return;
      initialized_.store(true, std::memory_order_release);
    }
  }

  char path[kScriptPathArea];
  if (ResolveScriptPath(scriptsDirectory_, program, path, sizeof path) != scriptPathOk) return;

  // A script that cannot be opened, or whose content holds the open-failure
  // marker, gets the frame's empty answer.
  ScriptScan script;
  if (!ReadScriptChunks(path, script)) return;
  if (script.OpenFileErrorSeen()) return;

  // A missing marker is no failure: its not-found text is the program text.
  std::string notFound;
  std::string_view programText = script.Program(notFound);
  if (!notFound.empty()) programText = notFound;
  const std::size_t recordLength = ProgramRecordLength(programText.size());
  if (recordLength == 0) return;  // the record's length field cannot describe the text

  unsigned char areaRecord[kRecordArea];
  std::unique_ptr<unsigned char[]> largeRecord;
  unsigned char* record = areaRecord;
  if (recordLength > sizeof areaRecord) {
    largeRecord.reset(new unsigned char[recordLength]);
    record = largeRecord.get();
  }
  ScrambleProgram(programText.data(), programText.size(), record);

  context.sendHeaders = 0;
  EXTENSION_CONTROL_BLOCK* block = context.controlBlock;
  // The host reads the header as a text; the rest of its area needs no filling.
  char header[kHeaderArea];
  std::memcpy(header, kLiveHeader, sizeof kLiveHeader);
  DWORD headerSize = kHeaderArea;
  if (!block->ServerSupportFunction(block->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, &headerSize,
                                    reinterpret_cast<LPDWORD>(header))) {
    return;
  }
  DWORD length = static_cast<DWORD>(recordLength);
  block->WriteClient(block->ConnID, record, &length, 0);
}

}  // namespace tarvex
