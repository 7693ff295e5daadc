#include "tools/script_answer.h"

#include <new>
#include <string>

#include "frame/ansi_text.h"
#include "platform/code_page.h"
#include "platform/exceptions.h"
#include "service/program_record.h"
#include "service/script_file.h"
#include "service/script_path.h"
#include "service/script_scan.h"

namespace tarvex::tools {

namespace {

// The area is as large as the module's own area for a script path.
constexpr std::size_t kScriptPathArea = 4096;

ScriptAnswer Empty(std::string reason) { return {AnswerKind::empty, std::move(reason)}; }

std::string PathReason(ScriptPathResult result) {
  switch (result) {
    case scriptPathOk:
      break;
    case scriptPathBrokenCharacter:
      return "the name has a character that code page " + std::to_string(platform::AnsiCodePage().id) +
             " cannot encode whole";
    case scriptPathNoFile:
      return "the name ends in '\\' or is nothing but dots and spaces, so it names no file";
    case scriptPathRooted:
      return "the name begins with '\\', so it names a path from the root";
    case scriptPathColon:
      return "the name holds ':', which names a drive or a stream on Windows";
    case scriptPathDevice:
      return "a step is a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
    case scriptPathRefusedCharacter:
      return "a step holds one of <>\"|?* or a control character, which Windows refuses in file names";
    case scriptPathInvalidStep:
      return "a step of dots and spaces only names no folder";
    case scriptPathOutside:
      return "the name leads outside the scripts directory";
    case scriptPathTooLong:
      return "the path has more than 260 characters";
  }
  return {};
}

// A backslash within a step (a Linux file name may hold one) stands apart: a
// request reads it as a separator, so no request reaches the file.
std::string StepReason(const ScriptName& name) {
  for (const std::string& step : name.steps) {
    for (std::size_t pos = 0; pos < step.size(); pos += CharLength(step, pos)) {
      if (CharLength(step, pos) == 1 && step[pos] == '\\') {
        return "a step holds '\\', which a request reads as a separator";
      }
    }
  }
  return {};
}

// Works out the answer for the script at path by the steps of Default.
ScriptAnswer ReadAnswer(const char* path) {
  try {
    ScriptScan script;
    if (!ReadScriptChunks(path, script)) return Empty("the file cannot be opened");
    if (script.OpenFileErrorSeen()) return Empty("its content holds \"Open File Error!!!\"");
    std::string notFound;
    std::string_view programText = script.Program(notFound);
    if (!notFound.empty()) programText = notFound;
    if (ProgramRecordLength(programText.size()) == 0) {
      return Empty("the program text has " + std::to_string(programText.size()) + " bytes, more than a record holds (" +
                   std::to_string(kMaxProgramTextLength) + ")");
    }
    return {AnswerKind::program, std::string(programText)};
  } catch (const CFileException& failure) {
    return {AnswerKind::failure,
            "reading failed after the open (system error " + std::to_string(failure.SystemError()) + ")"};
  } catch (const std::bad_alloc&) {
    return {AnswerKind::failure, "memory ran out while reading it"};
  }
}

}  // namespace

ScriptAnswer AnswerForScript(std::string_view directory, const ScriptName& name) {
  if (!name.encodable) return Empty(PathReason(scriptPathBrokenCharacter));
  const std::string program = name.Joined();
  char path[kScriptPathArea];
  const ScriptPathResult resolved = ResolveScriptPath(directory, program, path, sizeof path);
  if (resolved != scriptPathOk) return Empty(PathReason(resolved));
  if (std::string reason = StepReason(name); !reason.empty()) return Empty(std::move(reason));
  // The module trims what Windows would: the request then reads another name.
  const std::string_view opened = std::string_view(path).substr(directory.size() + 1);
  if (opened != program) {
    return Empty("Windows trims dots and spaces at the end of a step: a request for the name reads " +
                 std::string(opened));
  }
  return ReadAnswer(path);
}

}  // namespace tarvex::tools
