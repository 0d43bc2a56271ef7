// Line-oriented drop files are read once, from the first line to the last
// one a reader uses, and closed before the reader looks at them.
#include <string>

#include "door/session/door_session.h"
#include "door/startup/drop_readers.h"
#include "door/startup/startup_error.h"
#include "platform/console/console.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
#include "platform/files/text_file.h"

namespace qb {

DropLines::DropLines(std::string_view file_name, int count, std::string_view notice,
                     std::string_view error_text)
    : lines_(static_cast<std::size_t>(count)) {
  if (!notice.empty()) platform::console::WriteLine(notice);
  const std::string path = door.config.dropFileDir + file_name;
  platform::TextFile file(path);
  file.Reset();
  if (platform::IoResult() != 0) DoorStartupError(error_text, platform::OpenProblem(path));
  for (std::string& line : lines_) file.ReadLine(line, 255);
  file.Close();
  // A read failure part-way leaves the remaining lines empty, as a short file
  // would; nothing of it is left pending for the next file operation.
  platform::IoResult();
}

const std::string& DropLines::Line(int number) const {
  static const std::string kEmpty;
  if (number < 1 || number > static_cast<int>(lines_.size())) return kEmpty;
  return lines_[static_cast<std::size_t>(number - 1)];
}

}  // namespace qb
