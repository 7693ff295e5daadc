// tarvex-record scan lists every script below a scripts directory with what
// the module's Default command answers for it, one line each.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::tools {

// Writes one line for each script below folder (an ANSI text), sorted by
// name:
//   NAME<TAB>program: TEXT    the answer carries the record of TEXT
//   NAME<TAB>empty: REASON    an empty answer
//   NAME<TAB>error: REASON    an error page (status 500)
//   FOLDER\<TAB>unlisted: REASON    a folder whose scripts could not be listed
// NAME is the script's name below folder with '\' between steps, as a
// request names it. In NAME and TEXT a control byte is written \t, \n, \r or
// \xNN, and in TEXT a '\' as \\, so that each script takes one line.
// Returns false, with a one-line reason in error, when folder cannot be
// listed.
bool ScanScripts(std::string_view folder, std::vector<std::string>* lines, std::string* error);

}  // namespace tarvex::tools
