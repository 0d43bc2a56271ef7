// End-to-end harness: runs the real binaries with the local console and COM1
// on ptys (or the console on pipes), reads both screens through a terminal
// emulator, and waits, with generous bounds, for what a test expects.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

using test_support::TempDir;

// Small file helpers for fixtures and assertions (bytes exactly as on disk).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);  // sorted names
// CPU time (user and system) the process has used so far, in seconds: from
// the scheduler's nanosecond count where the kernel keeps it, else in clock
// ticks.
double CpuSeconds(int pid);

// Joins lines with CR LF after each: CrLf({"a", "b"}) == "a\r\nb\r\n".
std::string CrLf(const std::vector<std::string>& lines);

// A screen read through libvterm: 80 x 25 unless said otherwise.
class Screen {
 public:
  explicit Screen(int rows = 25, int columns = 80);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(const std::string& bytes);
  // Clearing the screen (ESC [ 2 J) also homes the cursor, as the ANSI
  // terminals of BBS callers do; the caller's screen of a Process is so.
  void SetClearHomesCursor(bool on);
  // Row text (1-based), all columns, code page 437 glyphs as UTF-8 where the
  // program drew them so; trailing blanks removed.
  std::string Row(int row) const;
  std::string Text() const;  // every row, joined with '\n'
  bool Contains(const std::string& needle) const;
  // Colours as PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red,
  // 5 magenta, 6 brown, 7 light grey, 8-15 bright; bold counts as bright).
  int Foreground(int column, int row) const;
  int Background(int column, int row) const;
  bool Blink(int column, int row) const;
  int CursorColumn() const;  // 1-based
  int CursorRow() const;
  bool CursorVisible() const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The emulator's answers to terminal queries (cursor position reports and
  // the like) since the last call; Process writes them back to the program.
  std::string TakeReplies();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rows_, columns_;
};

struct RunOptions {
  std::vector<std::string> argv;  // argv[0] is the program path
  std::string cwd;                // empty: the test's working directory
  // Added to (or replacing) the environment. The program gets TERM=xterm and
  // LANG=C.UTF-8, and none of the test's own QUORBAR_ settings.
  std::map<std::string, std::string> env;
  // The product's fixed pauses (the seconds a start-up error or the
  // termination lines stay on screen) are skipped (QUORBAR_SKIP_PAUSES=1)
  // unless a test that proves a pause asks for them.
  bool real_pauses = false;
  bool console_on_pty = true;  // false: stdin and stdout are pipes (plain text)
  bool com1_on_pty = false;    // true: QUORBAR_COM1 names a pty the test plays the caller on
  std::string stdin_bytes;     // with pipes: written to stdin, which is then closed
};

// One running program.
class Process {
 public:
  explicit Process(const RunOptions& options);
  ~Process();  // kills the program if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // What the program showed so far (the harness pumps output while waiting).
  Screen& Console();
  Screen& Caller();
  const std::string& ConsoleBytes();  // raw bytes on stdout (pty or pipe)
  const std::string& CallerBytes();   // raw bytes sent over COM1
  const std::string& StderrBytes();   // standard error, kept for diagnostics

  void TypeLocal(const std::string& bytes);   // keys at the local keyboard
  void TypeRemote(const std::string& bytes);  // keys from the caller
  void HangUpCaller();                        // closes the caller's side of COM1
  void Signal(int signal_number);
  int pid() const;

  // Pumps output until the predicate holds or the time is up; returns whether
  // it held.
  bool WaitUntil(const std::function<bool()>& predicate, Millis timeout = 10000ms);
  bool WaitForConsole(const std::string& needle, Millis timeout = 10000ms);
  bool WaitForCaller(const std::string& needle, Millis timeout = 10000ms);
  bool WaitForCallerBytes(const std::string& needle, Millis timeout = 10000ms);
  // The exit code (0-255), or -1 when the program was still running at the
  // end of the time-out, or 128 + signal when a signal ended it.
  int WaitForExit(Millis timeout = 10000ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace e2e
