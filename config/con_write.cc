// The local console writers. Both scans walk the text once, write the runs
// of ordinary characters in one piece and turn each code into a colour
// change on the console; a sequence that forms no code is written as it
// stands. The colours a text leaves set stay set for whatever follows.
#include "config/con_write.h"

#include <cstddef>

#include "common/colour_codes.h"
#include "platform/console/console.h"

namespace qb {

namespace {

constexpr int kScreenWidth = 80;
constexpr std::size_t kMaxText = 255;  // the writers take texts of up to 255 characters

// Writes text[start, end), if anything.
void WriteRun(std::string_view text, std::size_t start, std::size_t end) {
  if (end > start) platform::console::Write(text.substr(start, end - start));
}

}  // namespace

void ConWrite(std::string_view text) {
  text = text.substr(0, kMaxText);
  // The pieces between two codes lie side by side in text: one run, one write.
  std::size_t run = 0, end = 0;
  ScanBackTickCodes(
      text,
      [&](std::string_view piece) {
        end = static_cast<std::size_t>(piece.data() - text.data()) + piece.size();
      },
      [&](int colour) {
        WriteRun(text, run, end);
        platform::console::TextColor(colour);
        run = end = end + 2;
      });
  WriteRun(text, run, end);
}

void ConWriteLine(std::string_view text) {
  ConWrite(text);
  platform::console::WriteLine();
}

void ConWritePipe(std::string_view text) {
  text = text.substr(0, kMaxText);
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '|' || i + 2 >= text.size()) {
      ++i;  // an ordinary character, or a bar too near the end to lead a code
      continue;
    }
    const PipeCode code = PipeCodeOf(text[i + 1], text[i + 2]);
    if (!code.valid) {
      ++i;  // the bar alone; the characters after it are scanned as text
      continue;
    }
    WriteRun(text, run, i);
    if (code.background) {
      platform::console::TextBackground(code.colour);
    } else {
      platform::console::TextColor(code.colour);
    }
    i += 3;
    run = i;
  }
  WriteRun(text, run, text.size());
}

std::string CenterText(std::string_view text) {
  if (text.size() > kScreenWidth) return std::string(text.substr(0, kScreenWidth));
  const std::size_t pad = (kScreenWidth - text.size()) / 2;
  std::string line(pad + 1, ' ');
  line += text;
  line.append(pad + 1, ' ');
  line.resize(kScreenWidth);
  return line;
}

}  // namespace qb
