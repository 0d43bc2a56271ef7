// Screen heading, pause and questions of the configuration editor. Every
// text goes through the back-tick and pipe writers, so the colours each
// prompt leaves set are what its answer is echoed in.
#include "config/con_prompts.h"

#include "common/strings.h"
#include "config/con_write.h"
#include "config/field_editor.h"
#include "platform/console/console.h"

namespace qb {

namespace {

constexpr std::string_view kRule = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
constexpr int kPathWidth = 40;
// The colon, 40 blanks on blue, then the background back to black.
constexpr std::string_view kPathField = "|15:|17                                        |16";

// One key press; an extended key is read whole and given as 0.
char ReadOneKey() {
  const char key = platform::console::ReadKey();
  if (key == 0) {
    platform::console::ReadKey();
    return 0;
  }
  return key;
}

}  // namespace

void ConHeading(std::string_view title) {
  platform::console::TextBackground(0);
  platform::console::TextColor(7);
  platform::console::ClrScr();
  platform::console::WriteLine();
  // Each centred line fills its row, so the wrap puts the cursor on the next.
  platform::console::TextColor(15);
  platform::console::Write(CenterText(title));
  platform::console::TextColor(10);
  platform::console::Write(CenterText(kRule));
  platform::console::WriteLine();
}

void ConMorePrompt() {
  const int x = platform::console::WhereX();
  const int y = platform::console::WhereY();
  ConWrite("`2<MORE>");
  ReadOneKey();
  platform::console::GotoXY(x, y);
  platform::console::ClrEol();
}

bool ReadYesNo(bool enter_means_yes) {
  for (;;) {
    const char key = ReadOneKey();
    bool yes;
    if (key == '\r') {
      yes = enter_means_yes;
    } else if (key == 'Y' || key == 'y') {
      yes = true;
    } else if (key == 'N' || key == 'n') {
      yes = false;
    } else {
      continue;
    }
    platform::console::WriteLine(yes ? "Y" : "N");
    return yes;
  }
}

bool AskYesNo() {
  ConWrite(" `2Choice `0[`%Y`0] : `%");
  return ReadYesNo(true);
}

std::string AskPath(std::string_view initial) {
  ConWritePipe(kPathField);
  platform::console::GotoXY(platform::console::WhereX() - kPathWidth, platform::console::WhereY());
  int last_key = 0;  // whichever key ends the edit, the text is the answer
  std::string answer =
      UpCaseStr(EditLine(platform::console::WhereX(), platform::console::WhereY(), initial, " ", "",
                         kPathWidth, 0, CharRange(32, 255), false, last_key));
  return WithTrailingBackslash(answer);
}

}  // namespace qb
