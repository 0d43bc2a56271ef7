// The mailboxes: each node's message file NACT<n>.DAT in the data directory,
// to which a poster appends finished display lines (with back-tick codes)
// and which its owner reads and deletes. Every access is bracketed by the
// file's lock; the line forms and the names are the protocol between nodes
// and the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The three line kinds, exactly as they are written.
std::string ChatLine(std::string_view name, std::string_view text);
std::string ActionLine(std::string_view name, std::string_view text);
std::string WhisperLine(std::string_view name, std::string_view text);

// The texts of the arrival and departure notices, posted as actions.
inline constexpr std::string_view kEnteredText = "has entered the bar.";
inline constexpr std::string_view kLeftText = "has left the bar.";

// What a node reads of a line in its message file; the rest of a longer
// line is lost to it.
inline constexpr std::size_t kReadLineWidth = 255;

// data directory + "NACT" + node + ".DAT"
std::string MessageFileName(std::string_view node);

// Writes lines at the end of a shared file (a message file, the link's
// outbox) for a caller that holds its lock, creating the file only when it
// is missing. When create_must_succeed is false a failed open stays pending
// until the write, which must succeed. False at the first failure, which is
// left pending (see chat_directory.h); the owner's doorbell is left to the
// caller, who rings it once the lock is released. written, when given, is
// called as soon as the lines are in the file, before it is closed, so a
// writer that keeps a note of what each file has notes it with the least
// delay after the write.
[[nodiscard]] bool WriteLinesLocked(const std::string& file, const std::vector<std::string>& lines,
                                    bool create_must_succeed,
                                    const std::function<void()>& written = {});
// For a session that is ending: a lock still taken at the deadline
// (platform::MonotonicMs) is passed over and any failure drops the lines,
// leaving nothing pending. True when they were written (and written called,
// as above).
[[nodiscard]] bool AppendMessageBefore(const std::string& file, std::string_view line,
                                       std::int64_t deadline_ms);
[[nodiscard]] bool AppendLinesBefore(const std::string& file, const std::vector<std::string>& lines,
                                     std::int64_t deadline_ms,
                                     const std::function<void()>& written = {});

}  // namespace qb
