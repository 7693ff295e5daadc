// These functions tell what the module's Default command answers for a
// script, found by the module's own code: the path resolution, the read and
// the extraction.
#pragma once
#include <string>
#include <string_view>

#include "tools/script_names.h"

namespace tarvex::tools {

enum class AnswerKind {
  program,  // the record of `text`, with status 200
  empty,    // status 200 and an empty body; `text` says why
  failure,  // an error page with status 500; `text` says why
};

struct ScriptAnswer {
  AnswerKind kind;
  std::string text;
};

// Returns the answer to a request that names the script `name` below
// directory, the scripts directory as the module holds it (an ANSI text).
// Names that the module would resolve but that Windows cannot hold or reach
// as they stand get the empty answer here too, since Windows is where the
// module is at home.
ScriptAnswer AnswerForScript(std::string_view directory, const ScriptName& name);

}  // namespace tarvex::tools
