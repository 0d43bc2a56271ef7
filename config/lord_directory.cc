// LORD's directory is never made by the editor: a directory that is not
// there was mistyped, so the line under "not valid" says to check the path,
// where the RAM drive's question says what to create.
#include "config/lord_directory.h"

#include <string>

#include "config/con_prompts.h"
#include "config/con_write.h"
#include "platform/console/console.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"

namespace qb {

Text<40> AskLordDirectory() {
  ConWriteLine("`2Please enter the path to your main LORD directory:");
  Text<40> lord_directory = AskPath("C:\\LORD\\");
  platform::console::WriteLine();
  platform::console::WriteLine();
  return lord_directory;
}

bool OpenLordList(platform::TextFile& list, const Text<40>& lord_directory) {
  const std::string list_name = lord_directory + "3RDPARTY.DAT";
  list.Assign(list_name);
  list.Reset();
  if (platform::IoResult() == 0) return true;
  ConWriteLine("`2That path is `4not `2valid.");
  std::string problem = platform::LookedUpDirectoryProblem(lord_directory.view());
  // The directory is there: the list is what is missing or closed to us.
  if (problem.empty()) problem = platform::OpenProblem(list_name);
  if (!problem.empty()) ConWriteLine("`0" + problem + ".");
  platform::console::WriteLine();
  ConMorePrompt();
  platform::console::WriteLine();
  return false;
}

}  // namespace qb
