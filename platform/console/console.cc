// The local console: one screen model, and one of two backends chosen by
// what standard output is. On a terminal the renderer draws the model's
// changes at every wait; otherwise the plain-text backend streams the
// characters as they are written, line ends as newlines and nothing else (no
// control character but the bell and the tab).
//
// The keyboard is standard input: raw on a terminal (no echo, no line
// editing, Ctrl-C as byte 3), decoded into PC keys; any other input is read
// as plain key bytes. Under a UTF-8 locale the keyboard types UTF-8: each
// character becomes the one code page 437 key that shows it ('?' when none
// does); under any other locale the bytes are the keys. Ctrl-C (or SIGINT)
// is the break key: noted when it is read, acted on at the next key read. Line input is DOS's: an
// edited line is kept as its text and CR LF, and character reads are served from it.
#include "platform/console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/terminal_io.h"
#include "platform/console/terminal_renderer.h"
#include "platform/files/ascii.h"
#include "platform/files/dos_error.h"
#include "platform/process/exit_chain.h"
#include "platform/text/cp437.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"
#include "platform/waiting/signals.h"
#include "platform/waiting/wait_hooks.h"

namespace platform::console {

namespace {

// How long an ESC waits for the rest of a sequence before it is a key.
constexpr int kEscapeHoldMs = 25;

// Keys read ahead of the program at most.
constexpr std::size_t kKeyQueueLimit = 1024;

// In a burst of wake-ups (lines from other nodes coming back to back) an
// idle wait puts the screen's draw off, for one draw after the burst; still
// the screen is drawn at least this often, at once for a key from the local
// keyboard (its echo), and at once when output has piled up past the limit.
constexpr std::int64_t kDrawSpacingMs = 100;
constexpr std::size_t kPendingDrawLimit = 16384;

struct Console {
  bool chosen = false;  // backend picked
  bool terminal_out = false;
  bool terminal_in = false;
  bool utf8 = false;  // the locale's text is UTF-8
  bool raw = false;
  bool shut_down = false;
  bool output_refused = false;  // a write failed: the rest is dropped

  ScreenModel screen;
  TerminalRenderer renderer{false};
  std::string plain_out;     // plain-text backend: written, not yet flushed
  std::string pending_draw;  // rendered for the terminal, not yet written
  std::int64_t drawn_at_ms = -kDrawSpacingMs;
  bool draw_at_once = false;  // a local key came since the last draw

  bool cursor_visible = true;
  int cursor_start = 14, cursor_end = 15;

  Utf8ToCp437 utf8_keys;
  KeyDecoder decoder;
  std::int64_t held_since_ms = 0;
  std::deque<char> keys;
  bool break_pending = false;
  bool input_ended = false;
  bool plain_cr = false;    // plain input: the last byte was CR (CR LF is one Enter)
  std::string line_buffer;  // what is left of the last input line, CR LF included

  QuietMemo no_key;  // what KeyPressed last found
};

// Lends the waits the screen and the keyboard, and the end its last draw.
void LendToWaitsAndEnd();

// The console's state; its first use lends the console to the waits and the
// end (a program that never uses the console leaves the terminal alone).
Console& C() {
  static Console console;
  [[maybe_unused]] static const bool lent = (LendToWaitsAndEnd(), true);
  return console;
}

void Choose() {
  Console& c = C();
  if (c.chosen) return;
  c.chosen = true;
  c.terminal_out = terminal_io::OutputIsTerminal();
  c.terminal_in = terminal_io::InputIsTerminal();
  c.utf8 = LocaleIsUtf8();
  c.renderer = TerminalRenderer(c.utf8);
}

// Writes to standard output. A reader that has gone (a closed pipe, a
// hung-up terminal) leaves nothing to draw on, and the rest is dropped. A
// write the system refuses (a full device, a descriptor not open for output)
// is a disk write error, as a refused write to the PC's console output is;
// it is raised once, and what the exit steps write after it is dropped.
void WriteAll(std::string_view bytes) {
  Console& c = C();
  while (!bytes.empty() && !c.output_refused) {
    const terminal_io::Written written = terminal_io::WriteSome(bytes, c.terminal_out);
    using Kind = terminal_io::Written::Kind;
    if (written.kind == Kind::kSome) {
      bytes.remove_prefix(written.count);
    } else if (written.kind != Kind::kAgain) {
      const bool gone = written.kind == Kind::kGone;
      c.output_refused = true;
      if (!gone && !c.shut_down) RunErrorAt(kDiskWriteError, __builtin_return_address(0));
    }
  }
}

void RestoreKeyboard() {
  Console& c = C();
  if (!c.raw) return;
  terminal_io::RestoreKeyboard();
  c.raw = false;
}

// Hands the terminal back as the shell expects it: after a last draw, the
// renderer's closing bytes (colours reset, cursor shown, below what is on
// screen) and the keyboard out of raw mode.
void HandBack(bool draw) {
  Console& c = C();
  if (c.shut_down) return;
  if (draw) Present();
  if (c.chosen && c.terminal_out) WriteAll(c.renderer.Release(c.screen));
  RestoreKeyboard();
  c.shut_down = true;
}

// Backstop for an end that bypasses the exit chain (a return from main).
void AtExitRestore() { HandBack(true); }

// The console's duty at the end: a last draw, the terminal handed back.
void EndConsole() {
  Present();
  Shutdown();
}

void LendToWaitsAndEnd() {
  SetWaitConsole({.present = Present,
                  .key_pressed = KeyPressed,
                  .keyboard_handle = KeyboardHandle,
                  .held_key_timeout_ms = HeldKeyTimeoutMs,
                  .present_when_due = PresentWhenDue});
  SetEndDuty(EndDuty::kConsole, EndConsole);
}

// An abort (an exception nobody caught) leaves the terminal usable too.
[[noreturn]] void OnTerminate() {
  RestoreKeyboard();
  try {
    HandBack(false);
  } catch (...) {
  }
  std::abort();
}

void PlainWrite(std::string_view text) {
  Console& c = C();
  for (const char ch : text) {
    switch (ch) {
      case '\n':
        c.plain_out += '\n';
        break;
      case '\a':
        c.plain_out += '\a';
        break;
      case '\r':
      case '\b':
        break;  // cursor moves: nothing in plain text
      case '\t':
        c.plain_out += ch;
        break;
      default:
        // Any other control character (ESC above all) would reach whatever
        // reads this output as a command, if that is a terminal after all:
        // plain text shows it as a full stop.
        c.plain_out += static_cast<unsigned char>(ch) < 32 || ch == 127 ? '.' : ch;
        break;
    }
  }
  if (c.plain_out.size() >= 4096) {
    WriteAll(c.plain_out);
    c.plain_out.clear();
  }
}

void QueueKeys(const std::string& decoded) {
  Console& c = C();
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == '\0' && i + 1 < decoded.size()) {
      c.keys.push_back('\0');
      c.keys.push_back(decoded[++i]);
    } else if (decoded[i] == '\x03') {
      c.break_pending = true;
    } else {
      c.keys.push_back(decoded[i]);
    }
  }
}

void PlainKeys(std::string_view bytes) {
  Console& c = C();
  std::string keys;
  for (const char ch : bytes) {
    if (ch == '\n') {
      if (!c.plain_cr) keys += '\r';
    } else {
      keys += ch;
    }
    c.plain_cr = ch == '\r';
  }
  QueueKeys(keys);
}

// Keys from bytes the keyboard sent (already decoded from UTF-8 where the
// locale is UTF-8).
void TakeKeyBytes(std::string_view bytes) {
  Console& c = C();
  if (c.terminal_in) {
    std::string decoded;
    c.decoder.Feed(bytes, decoded);
    QueueKeys(decoded);
    if (c.decoder.Holding()) c.held_since_ms = MonotonicMs();
  } else {
    PlainKeys(bytes);
  }
}

// Reads whatever the keyboard has ready, without blocking.
void PumpKeyboard() {
  Console& c = C();
  Choose();
  if (!c.input_ended && !QuietAtWaitEnd(terminal_io::InputHandle())) {
    char buf[256];
    // Bounded, so that endless input (a device, a huge script) cannot hold
    // the program here; the rest waits in the descriptor.
    for (int chunk = 0; chunk < 16 && c.keys.size() < kKeyQueueLimit; ++chunk) {
      const long n = terminal_io::ReadReady(buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        c.input_ended = true;
        std::string rest;  // an unfinished character: one unknown key
        c.utf8_keys.Finish(rest);
        TakeKeyBytes(rest);
        break;
      }
      c.draw_at_once = true;
      const std::string_view bytes(buf, static_cast<std::size_t>(n));
      if (c.utf8) {
        std::string text;
        c.utf8_keys.Feed(bytes, text);
        TakeKeyBytes(text);
      } else {
        TakeKeyBytes(bytes);
      }
      if (static_cast<std::size_t>(n) < sizeof buf) break;
    }
  }
  if (TakeBreakSignal()) c.break_pending = true;
  if (c.decoder.Holding() && (c.input_ended || MonotonicMs() - c.held_since_ms >= kEscapeHoldMs)) {
    std::string decoded;
    c.decoder.Timeout(decoded);
    QueueKeys(decoded);
  }
}

void ActOnBreak() {
  Console& c = C();
  if (c.break_pending) {
    c.break_pending = false;
    Halt(255);
  }
}

// Reads one edited line into the line buffer, as DOS line input does: the
// line keeps every character typed, control characters included; only
// Backspace, ESC (the whole line) and Enter edit it. The echo goes to the
// screen as it is typed, a control character as ^ and its letter and a tab
// as blanks up to the next column of eight, and Backspace takes back as many
// columns as its echo took. The plain-text backend, which cannot take back
// what it has written, gets the finished line instead.
void ReadNewLine(std::size_t max) {
  Console& c = C();
  auto echo = [&c](std::string_view text) { c.screen.Write(text); };
  std::string text;
  std::vector<int> widths;  // columns of each character's echo
  auto take_back = [&] {
    for (int n = widths.back(); n > 0; --n) echo("\b \b");
    widths.pop_back();
    text.pop_back();
  };
  for (;;) {
    const char key = ReadKey();
    const auto k = static_cast<std::uint8_t>(key);
    if (k == 0) {
      ReadKey();  // extended keys do not edit the line
    } else if (k == 13) {
      echo("\r\n");
      break;
    } else if (k == 8) {
      if (!text.empty()) take_back();
    } else if (k == 27) {
      while (!text.empty()) take_back();
    } else if (text.size() >= max) {
      echo("\a");  // the line is full
      if (!c.terminal_out) PlainWrite("\a");
    } else {
      std::string shown;
      if (k == 9) {
        shown.assign(static_cast<std::size_t>(8 - (c.screen.WhereX() - 1) % 8), ' ');
      } else if (k < 32) {
        shown = {'^', static_cast<char>('@' + k)};
      } else {
        shown = {key};
      }
      text += key;
      widths.push_back(static_cast<int>(shown.size()));
      echo(shown);
    }
  }
  if (!c.terminal_out) PlainWrite(text + "\n");
  c.line_buffer = text + "\r\n";
}

}  // namespace

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string v = UpperAscii(value);
    return v.find("UTF-8") != std::string::npos || v.find("UTF8") != std::string::npos;
  }
  return false;
}

void Init() {
  Console& c = C();
  // The console starts afresh from what the descriptors are now: no key read
  // ahead, end of input, break, drawing or refused write from before counts
  // (the keyboard's modes, if taken before, are given back first).
  RestoreKeyboard();
  c = Console{};
  Choose();
  if (c.terminal_in && !c.raw && terminal_io::MakeKeyboardRaw()) c.raw = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(AtExitRestore);
    std::set_terminate(OnTerminate);
  }
  InstallSignalHandlers();
}

void Shutdown() { HandBack(true); }

void ReleaseStandardStreams(bool released) {
  Console& c = C();
  Choose();
  RestoreKeyboard();
  c.output_refused = released;
  c.input_ended = true;
  c.keys.clear();
}

ScreenModel& Screen() { return C().screen; }

void ClrScr() { C().screen.ClearWindow(); }
void ClrEol() { C().screen.ClearToEol(); }
void GotoXY(int x, int y) { C().screen.GotoXY(x, y); }
int WhereX() { return C().screen.WhereX(); }
int WhereY() { return C().screen.WhereY(); }
void Window(int x1, int y1, int x2, int y2) { C().screen.SetWindow(x1, y1, x2, y2); }
void TextColor(int colour) { C().screen.SetForeground(colour); }
void TextBackground(int colour) { C().screen.SetBackground(colour); }
std::uint8_t TextAttr() { return C().screen.Attribute(); }
void SetTextAttr(std::uint8_t attr) { C().screen.SetAttribute(attr); }

void Write(std::string_view text) {
  Choose();
  Console& c = C();
  if (c.terminal_out) {
    c.screen.Write(text);
    return;
  }
  // Plain text shows a row that a write filled up to the window's edge as a
  // line of its own, as the screen does when it wraps.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    const bool wraps = ch != 7 && ch != 8 && ch != 10 && ch != 13 &&
                       c.screen.CursorColumn() == c.screen.WindowRight();
    c.screen.Write(text.substr(i, 1));
    PlainWrite(text.substr(i, 1));
    if (wraps) PlainWrite("\n");
  }
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void PutChars(int x, int y, std::string_view text) { C().screen.PutChars(x, y, text); }

void SetCursorShape(int start_line, int end_line) {
  Console& c = C();
  c.cursor_start = start_line;
  c.cursor_end = end_line;
  c.cursor_visible = (start_line & 0x20) == 0;
}

bool CursorVisible() { return C().cursor_visible; }

int TextMode() { return 3; }

void SetTextMode(int /*mode*/) {
  // The mode set of the video BIOS: the one text mode there is, 80 x 25
  // colour, with a cleared screen, the full window and the default cursor.
  Console& c = C();
  const std::uint8_t attr = c.screen.Attribute();
  c.screen.SetWindow(1, 1, kScreenColumns, kScreenRows);
  c.screen.SetAttribute(0x07);
  c.screen.ClearWindow();
  c.screen.SetAttribute(attr);
  SetCursorShape(14, 15);
}

void Present() {
  Console& c = C();
  Choose();
  if (c.shut_down) return;
  if (c.terminal_out) {
    c.pending_draw += c.renderer.Render(c.screen, c.cursor_visible);
    c.draw_at_once = false;
    if (c.pending_draw.empty()) return;
    c.drawn_at_ms = MonotonicMs();
    const std::string bytes = std::move(c.pending_draw);
    c.pending_draw.clear();
    WriteAll(bytes);
  } else if (!c.plain_out.empty()) {
    WriteAll(c.plain_out);
    c.plain_out.clear();
  }
}

int PresentWhenDue(bool put_off) {
  Console& c = C();
  Choose();
  if (c.shut_down) return -1;
  if (!put_off || !c.terminal_out) {
    Present();
    return -1;
  }
  // Rendered now, written when due: the renderer's changes follow one
  // another, so what is written later is the same as drawing each in turn.
  c.pending_draw += c.renderer.Render(c.screen, c.cursor_visible);
  if (c.pending_draw.empty()) return -1;
  const std::int64_t due = c.drawn_at_ms + kDrawSpacingMs - MonotonicMs();
  if (due <= 0 || c.draw_at_once || c.pending_draw.size() >= kPendingDrawLimit) {
    Present();
    return -1;
  }
  return static_cast<int>(due);
}

bool KeyPressed() {
  Console& c = C();
  if (!c.keys.empty() || c.break_pending) return true;
  if (c.no_key.Holds()) return false;
  PumpKeyboard();
  if (!c.keys.empty() || c.break_pending) {
    c.no_key.Forget();
    return true;
  }
  c.no_key.Note();
  return false;
}

char ReadKey() {
  Console& c = C();
  for (;;) {
    PumpKeyboard();
    ActOnBreak();
    if (!c.keys.empty()) {
      const char key = c.keys.front();
      c.keys.pop_front();
      return key;
    }
    if (c.input_ended) {
      // Nothing can ever end this wait: say so, and end as the break key does.
      if (c.screen.CursorColumn() != c.screen.WindowLeft()) WriteLine();
      WriteLine("The keyboard input has ended: no key can come.");
      Halt(255);
    }
    // A hang-up or termination signal ends a wait for the local keyboard
    // (the local logon, the configuration editor) as an ordinary end.
    if (HangupReceived()) Halt(0);
    const int held = HeldKeyTimeoutMs();
    KeyWait(held >= 0 ? held : 1000);
  }
}

void ReadLine(std::string& line, std::size_t max) {
  Console& c = C();
  PumpKeyboard();
  ActOnBreak();
  if (c.line_buffer.empty()) ReadNewLine(max);
  const std::size_t end = c.line_buffer.find("\r\n");
  line = c.line_buffer.substr(0, std::min(end, max));
  c.line_buffer.erase(0, end == std::string::npos ? std::string::npos : end + 2);
}

char ReadChar() {
  Console& c = C();
  PumpKeyboard();
  ActOnBreak();
  if (c.line_buffer.empty()) ReadNewLine(255);
  const char ch = c.line_buffer.front();
  c.line_buffer.erase(0, 1);
  return ch;
}

bool InputEnded() {
  PumpKeyboard();
  return C().input_ended && C().keys.empty();
}

bool BreakPending() { return C().break_pending; }

Handle KeyboardHandle() {
  Choose();
  return C().input_ended ? Handle() : terminal_io::InputHandle();
}

int HeldKeyTimeoutMs() {
  Console& c = C();
  if (!c.decoder.Holding()) return -1;
  const std::int64_t waited = MonotonicMs() - c.held_since_ms;
  return waited >= kEscapeHoldMs ? 0 : kEscapeHoldMs - static_cast<int>(waited);
}

}  // namespace platform::console
