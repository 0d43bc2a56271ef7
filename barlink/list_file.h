// Small files of the link's own in the data directory, kept for the sysop
// as much as for the link (the pinned names of boards, the mutes): a line
// per entry, read whole but bounded, and rewritten in one replacement under
// the file's lock, so a reader sees the old or the whole new file and two
// editors never lose each other's change.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace barlink {

// A list holds at most this many lines, each of at most kMaxListLine
// characters: more than a network of boards ever needs, and small enough
// to read whole once a second.
inline constexpr std::size_t kMaxListLines = 1024;
inline constexpr std::size_t kMaxListLine = 255;

struct ListRead {
  std::vector<std::string> lines;  // without their ends; none for a missing file
  bool cut = false;                // lines past kMaxListLines were left unread
};

// The file's lines, under its lock. False, with the reason, when the file
// is there but cannot be read (a directory or FIFO of the name included).
[[nodiscard]] bool ReadListFile(const std::string& file, ListRead& read, std::string& error);
// Rewrites the file with the lines (CR LF each), deleting it for no line.
[[nodiscard]] bool WriteListFile(const std::string& file, const std::vector<std::string>& lines,
                                 std::string& error);
// Reads the file, lets change edit its lines and, when change says it did,
// writes them back, all under one hold of the lock.
[[nodiscard]] bool EditListFile(const std::string& file,
                                const std::function<bool(std::vector<std::string>&)>& change,
                                std::string& error);

}  // namespace barlink
