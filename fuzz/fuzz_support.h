// What every fuzz target shares: a private working directory on a RAM disk
// where the input is laid out as the files a reader expects, the program's
// ends caught and turned back into a return, and the session records reset
// between inputs so that one input never sees what an earlier one left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::fuzz {

// Once per process: makes the working directory (under /dev/shm when there
// is one), moves into it, sends the console's plain output to /dev/null,
// puts a pipe behind the local keyboard, catches Halt and RunError and
// turns delays off.
void Setup();

// Releases the locks an earlier input left held and forgets its unfinished
// replacements, removes everything in the working directory and resets the
// door session, the bar session, the local console, the colour mirror, the
// keyboard and the pending I/O result.
void Reset();

// The working directory as a host path, and as a DOS directory on drive C:
// ending in a backslash.
const std::string& HostDir();
std::string DosDir();

// Writes a file into the working directory.
void Put(std::string_view name, std::string_view bytes);

// Keys for the local keyboard, read as a script would be.
void TypeKeys(std::string_view keys);

// Runs step; returns true when it came back by itself, false when it ended
// the program (Halt or RunError; the exit code is then in *exit_code).
bool RunUntilEnd(void (*step)(), int* exit_code = nullptr);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Feeds bytes to a stream decoder in pieces of `piece` bytes (0: all at
// once), as reads of a connection or a keyboard cut them.
template <typename Decoder>
void FeedInPieces(Decoder& decoder, std::string_view bytes, std::size_t piece, std::string& out) {
  while (!bytes.empty()) {
    const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size());
    decoder.Feed(bytes.substr(0, n), out);
    bytes.remove_prefix(n);
  }
}

}  // namespace qb::fuzz
