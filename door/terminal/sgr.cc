// The SGR sequences of the door's colour changes, built from the tables in
// sgr.h as pure functions of the new colour and the colour the caller's
// terminal was last told. An empty result means nothing is to be sent.
#include "door/terminal/sgr.h"

#include <string>

#include "door/terminal/door_output.h"

namespace qb {

namespace {

bool ForeInRange(int fore) { return fore >= 0 && fore <= kMaxDoorFore; }
bool BackInRange(int back) { return back >= 0 && back <= kMaxDoorBack; }

std::size_t ForeClass(int fore) { return static_cast<std::size_t>((fore & kMaxDoorFore) / 8); }

int ForeParameter(int fore) { return kSgrColours[static_cast<std::size_t>(fore % 8)].fore; }
int BackParameter(int back) { return kSgrColours[static_cast<std::size_t>(back % 8)].back; }

std::string Sequence(std::string_view parameters) {
  std::string s = "\x1b[";
  s += parameters;
  s += 'm';
  return s;
}

}  // namespace

std::string SgrForFore(int fore, int cur_fore, int cur_back) {
  if (!ForeInRange(fore) || fore == cur_fore) return {};
  if (fore == 7 && cur_back == 0) return std::string(kSgrPlainReset);
  const SgrPrefix& prefix = kSgrClassPrefix[ForeClass(fore)][ForeClass(cur_fore)];
  std::string list(prefix.text);
  list += std::to_string(ForeParameter(fore));
  if (prefix.reset && cur_back != 0) list += ";" + std::to_string(BackParameter(cur_back));
  return Sequence(list);
}

std::string SgrForBack(int back, int cur_fore, int cur_back) {
  if (!BackInRange(back) || back == cur_back) return {};
  if (cur_fore == 7 && back == 0) return std::string(kSgrPlainReset);
  return Sequence(std::to_string(BackParameter(back)));
}

std::string SgrForColor(int fore, int back, int cur_fore, int cur_back) {
  if (!ForeInRange(fore) || !BackInRange(back)) return {};
  if (fore == cur_fore && back == cur_back) return {};
  if (fore == cur_fore) return SgrForBack(back, cur_fore, cur_back);
  if (back == cur_back) return SgrForFore(fore, cur_fore, cur_back);
  if (fore == 7 && back == 0) return std::string(kSgrPlainReset);
  const SgrPrefix& prefix = kSgrClassPrefix[ForeClass(fore)][ForeClass(cur_fore)];
  std::string list(prefix.text);
  list += std::to_string(ForeParameter(fore));
  if (!(prefix.reset && back == 0)) list += ";" + std::to_string(BackParameter(back));
  return Sequence(list);
}

}  // namespace qb
