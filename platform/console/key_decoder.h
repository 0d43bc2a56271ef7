// Decodes terminal input bytes into PC keys: plain characters, and escape
// sequences into extended keys (character 0, then the scan code). F1-F10 are
// 59-68, Home 71, Up 72, PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81,
// Ins 82, Del 83; the xterm, VT220 and linux-console forms are understood. A
// lone ESC is 27, DEL (127) is Backspace (8), LF is Enter (13), a zero byte
// (Ctrl-@) the extended key 3.
// The decoder is a table-driven state machine, independent of any terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The PC scan codes of the extended keys (the byte after a 0).
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                              kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}  // namespace scan

class KeyDecoder {
 public:
  // Feeds bytes; decoded keys are appended to out (an extended key as two
  // bytes, 0 and the scan code). An ESC that might begin a sequence is held
  // until more bytes come or Timeout() is called.
  void Feed(std::string_view bytes, std::string& out);
  // No more bytes came soon after a held ESC: emit what is held as keys.
  void Timeout(std::string& out);
  bool Holding() const { return !held_.empty(); }

 private:
  std::string held_;
};

}  // namespace platform
