// The program's local console: the one screen model, drawn on the terminal
// of standard output, and the local keyboard on standard input.
//
// When standard output is a terminal the model is drawn there incrementally
// (only cells that changed), on the normal screen, code page 437 as Unicode
// glyphs under a UTF-8 locale, colours as the 16 SGR colours and blink as
// SGR 5. Otherwise the console writes plain text: the characters, line ends
// as newlines, no colour or cursor sequences. The screen is drawn whenever the
// program waits (for a key, a caller byte, a delay) and when it ends.
//
// Keys come from standard input, raw on a terminal. Extended keys read as
// character 0 followed by the PC scan code. Ctrl-C is the break key: it is
// noted, and the next key read ends the program with exit code 255 (through
// the exit chain). When standard input is not a terminal it is read as plain
// key bytes; at its end ReadKey and ReadLine end the program as the break key
// would, while KeyPressed simply reports false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/screen_model.h"
#include "platform/files/handle.h"

namespace platform::console {

// Called once at program start, before any output: makes the console ready
// (raw keyboard, the terminal restored at every end, signals installed).
void Init();
// Restores the terminal (raw mode off, cursor visible, colours reset) after
// a final draw; run by the platform when the program ends.
void Shutdown();

// Standard input and output become the caller's line (a door its BBS runs
// on a pty): from now on the console draws nothing and reads no keys, and
// the keyboard's terminal modes are back as they were before Init, for the
// link to take over. The screen model goes on as before. With false (the
// link did not open after all) the console draws again, still without keys.
void ReleaseStandardStreams(bool released = true);

ScreenModel& Screen();

// Whether the locale's text is UTF-8 (LC_ALL, LC_CTYPE, LANG, the first
// that is set): the console then draws code page 437 as Unicode glyphs.
bool LocaleIsUtf8();

// The console unit's operations, on the one screen model.
void ClrScr();
void ClrEol();
void GotoXY(int x, int y);  // window-relative
int WhereX();
int WhereY();
void Window(int x1, int y1, int x2, int y2);
void TextColor(int colour);       // 0-15, 16-31 with blink
void TextBackground(int colour);  // 0-7
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
void Write(std::string_view text);
void WriteLine(std::string_view text = {});
void PutChars(int x, int y, std::string_view text);  // absolute, characters only

// Cursor: shown as an underline of scan lines start..end of a 16-line cell,
// or hidden (start line with bit 5 set, as the video BIOS has it).
void SetCursorShape(int start_line, int end_line);
bool CursorVisible();
// The text mode (3 = colour 80 x 25) and switching to it.
int TextMode();
void SetTextMode(int mode);

// Draws what changed, now.
void Present();
// Draws what changed, now unless put_off; put off, only if a draw is due
// (the last one long enough ago, or a local key since), else it returns the
// ms until one is. -1 when nothing waits to be drawn.
int PresentWhenDue(bool put_off);

// Keyboard.
bool KeyPressed();
char ReadKey();  // waits (drawing first); extended keys as 0, then the scan code
// DOS line input: echo, Backspace corrects, ESC clears, Enter ends the line;
// every other character typed, control characters included, is kept as
// typed. The line then reads as its text followed by CR LF, so a ReadChar
// after ReadLine is served from what is left of the line. At most max
// characters are kept.
void ReadLine(std::string& line, std::size_t max = 255);
char ReadChar();
// True when standard input was at its end (not a terminal, nothing left).
bool InputEnded();
// The break key was pressed and not yet acted on.
bool BreakPending();

// The host handle of standard input, for the idle wait (no handle when
// none, or when the input has ended and must no longer be waited on).
Handle KeyboardHandle();
// Milliseconds until a held ESC is given as a lone ESC key (-1 when nothing
// is held), so that a wait does not sleep past it.
int HeldKeyTimeoutMs();

}  // namespace platform::console
