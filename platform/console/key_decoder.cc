// Terminal key sequences as PC keys. The state machine follows the shape of
// the terminal's sequences (ESC, then CSI "ESC [" parameters and a final
// byte, SS3 "ESC O" and one byte, or the linux console's "ESC [ [" and one
// byte), so that it always knows where a sequence ends; the finished
// sequence is then looked up in one table. A sequence that is not in the
// table is dropped whole rather than leaking its bytes as typed keys.
#include "platform/console/key_decoder.h"

#include <array>

namespace platform {

namespace {

struct KeySequence {
  std::string_view bytes;  // after the ESC
  std::uint8_t scan;
};

using namespace scan;

constexpr auto kSequences = std::to_array<KeySequence>({
    // xterm cursor keys (normal and application mode)
    {"[A", kUp},
    {"[B", kDown},
    {"[C", kRight},
    {"[D", kLeft},
    {"[H", kHome},
    {"[F", kEnd},
    {"OA", kUp},
    {"OB", kDown},
    {"OC", kRight},
    {"OD", kLeft},
    {"OH", kHome},
    {"OF", kEnd},
    // SS3 function keys
    {"OP", kF1},
    {"OQ", kF2},
    {"OR", kF3},
    {"OS", kF4},
    // VT220 editing keys (7~ and 8~ from rxvt)
    {"[1~", kHome},
    {"[2~", kIns},
    {"[3~", kDel},
    {"[4~", kEnd},
    {"[5~", kPgUp},
    {"[6~", kPgDn},
    {"[7~", kHome},
    {"[8~", kEnd},
    // VT220 function keys
    {"[11~", kF1},
    {"[12~", kF2},
    {"[13~", kF3},
    {"[14~", kF4},
    {"[15~", kF5},
    {"[17~", kF6},
    {"[18~", kF7},
    {"[19~", kF8},
    {"[20~", kF9},
    {"[21~", kF10},
    {"[23~", kF11},
    {"[24~", kF12},
    // the linux console's F1-F5
    {"[[A", kF1},
    {"[[B", kF2},
    {"[[C", kF3},
    {"[[D", kF4},
    {"[[E", kF5},
    // keypad forms some terminals send for Home and End
    {"[1H", kHome},
    {"[1F", kEnd},
    {"[P", kF1},
    {"[Q", kF2},
    {"[R", kF3},
});

// Longest sequence kept; a longer one (runaway parameters) is dropped.
constexpr std::size_t kMaxHeld = 16;

enum class State { kEscape, kCsi, kSs3, kLinux };

State StateOf(const std::string& held) {
  if (held.size() == 1) return State::kEscape;
  if (held[1] == 'O') return State::kSs3;
  if (held.size() >= 3 && held[2] == '[') return State::kLinux;
  return State::kCsi;
}

constexpr std::uint8_t kCtrlAt = 3;

void EmitPlain(std::uint8_t byte, std::string& out) {
  // A zero byte (Ctrl-@, Ctrl-Space) is the PC's extended key 0, 3; alone it
  // would make the reader take the next key as its scan code.
  if (byte == 0) {
    out += '\0';
    out += static_cast<char>(kCtrlAt);
    return;
  }
  if (byte == 127) byte = 8;
  if (byte == 10) byte = 13;
  out += static_cast<char>(byte);
}

void EmitSequence(std::string_view held, std::string& out) {
  const std::string_view body = held.substr(1);
  for (const KeySequence& s : kSequences) {
    if (s.bytes == body) {
      out += '\0';
      out += static_cast<char>(s.scan);
      return;
    }
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (held_.empty()) {
      if (byte == 27) {
        held_ += c;
      } else {
        EmitPlain(byte, out);
      }
      continue;
    }
    if (byte < 0x20 || byte > 0x7E) {
      // A control byte cuts a sequence short: a lone ESC stays a key, an
      // unfinished sequence is dropped; the byte itself is taken afresh.
      if (held_.size() == 1) out += '\x1b';
      held_.clear();
      if (byte == 27) {
        held_ += c;
      } else {
        EmitPlain(byte, out);
      }
      continue;
    }
    switch (StateOf(held_)) {
      case State::kEscape:
        if (c == '[' || c == 'O') {
          held_ += c;
        } else {
          // ESC and then an ordinary key, typed quickly.
          out += '\x1b';
          held_.clear();
          EmitPlain(byte, out);
        }
        break;
      case State::kSs3:
        held_ += c;
        EmitSequence(held_, out);
        held_.clear();
        break;
      case State::kLinux:
        held_ += c;
        if (held_.size() == 4) {
          EmitSequence(held_, out);
          held_.clear();
        }
        break;
      case State::kCsi:
        if (held_.size() < kMaxHeld) held_ += c;
        if (byte >= 0x40 && !(held_.size() == 3 && c == '[')) {
          // A final byte ends the sequence.
          if (held_.size() < kMaxHeld) EmitSequence(held_, out);
          held_.clear();
        }
        break;
    }
  }
}

void KeyDecoder::Timeout(std::string& out) {
  if (held_.empty()) return;
  out += '\x1b';
  for (std::size_t i = 1; i < held_.size(); ++i)
    EmitPlain(static_cast<std::uint8_t>(held_[i]), out);
  held_.clear();
}

}  // namespace platform
