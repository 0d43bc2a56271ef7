// The console's terminal backend: standard input and output as the host
// has them (a terminal, a pipe, a file). The console's model, its keys and
// its drawing are the same on every system; this is what each system
// gives it.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/files/handle.h"

namespace platform::console::terminal_io {

bool OutputIsTerminal();
bool InputIsTerminal();

// One try at writing bytes to standard output.
struct Written {
  enum class Kind {
    kSome,     // count bytes went out
    kAgain,    // nothing went out now (interrupted, or no room: waited a little)
    kGone,     // the reader has gone (a closed pipe, a hung-up terminal)
    kRefused,  // the system refused the write (a full device, not open for output)
  };
  Kind kind = Kind::kSome;
  std::size_t count = 0;
};
Written WriteSome(std::string_view bytes, bool output_is_terminal);

// Reads what standard input has ready, without blocking: the count read,
// 0 when nothing waits, -1 at the end of the input.
long ReadReady(char* buffer, std::size_t size);

// Sets the keyboard raw (no echo, no line editing, Ctrl-C as a key byte),
// keeping its modes for RestoreKeyboard; false when it cannot.
bool MakeKeyboardRaw();
void RestoreKeyboard();

// Standard input, for the waits to watch.
Handle InputHandle();

}  // namespace platform::console::terminal_io
