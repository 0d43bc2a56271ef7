/*
 * Keeps two small text files so that a restart neither reuses the id of an outgoing line nor
 * forgets who has an incoming one. OutboxNumbers loads an epoch and two counters, hands numbers
 * out in memory and stores them again on Save; its ids have no epoch until Load has run.
 * DeliveredIds treats its file as a journal: Load replays the records through Apply, Note appends
 * records and then runs the same Apply, and TrimIfDue writes the resulting memory back as a
 * shorter journal. Its map points into its deque, so the two must change together.
 */
#include "barlink/link_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>

#include "barlink/link_files.h"
#include "common/file_presence.h"
#include "common/whole_number.h"
#include "platform/files/dos_error.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"

namespace barlink {
namespace {

constexpr std::size_t kMaxLine = 255;
// The largest 18-digit number still fits a signed 64-bit integer, which not every 19-digit one
// does.
constexpr qb::NumberForm kCountForm{.max_digits = 18};

// Empty fields are kept: an empty line gives one empty field, and "a TAB TAB b" gives three. The
// views point into the line, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

// Accepts 1 to 80 printable ASCII characters without a space. Bytes above 127 fail whether char is
// signed (below the space) or unsigned (above the tilde).
bool Word(std::string_view text) {
  if (text.empty() || text.size() > 80) return false;
  for (const char ch : text) {
    if (ch <= ' ' || ch > '~') return false;
  }
  return true;
}

// Zero is refused as well: numbering starts at 1, and node 0 stands for a done line.
std::optional<std::int64_t> Count(std::string_view text) {
  const std::optional<std::int64_t> n = qb::ParseWholeNumber(text, kCountForm);
  if (!n || *n < 1) return std::nullopt;
  return n;
}

// Sixteen hex digits, zero-padded, so a high half of 0x1 and a low half of 0xab give
// "00000001000000ab". The array's 17th place is for the terminating NUL, and the length passes the
// limit of 32 that Load sets.
std::string NewEpoch() {
  std::random_device random;
  const std::uint64_t value = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(value));
  return hex.data();
}

// Reads every line of the file; false (and no lines) when it is not there
// or cannot be read, with the reason for the latter.
bool ReadLines(const std::string& file, std::vector<std::string>& lines, std::string& error) {
  lines.clear();
  // Leaves error untouched. Both Load methods tell a missing file from a failed read by error
  // being empty, so it must be empty on entry.
  if (!qb::FileExists(file)) return false;
  platform::TextFile text(file);
  text.Reset();
  std::string line;
  while (!text.Eof()) {
    text.ReadLine(line, kMaxLine);
    if (!line.empty()) lines.push_back(line);
  }
  text.Close();
  // One check after the close covers the open, the reads and the close; after a failure the lines
  // already read are dropped, so no caller works with half a file.
  if (platform::PendingIoResult() == 0) return true;
  error = TakeFailure();
  lines.clear();
  return false;
}

template <typename Lines>
bool Replace(const std::string& file, const Lines& lines, std::string& error) {
  platform::TextFile text(file);
  text.RewriteReplacingUnflushed();
  for (const std::string& line : lines) text.WriteLine(line);
  text.Close();
  if (platform::PendingIoResult() == 0) return true;
  error = TakeFailure();
  return false;
}

}  // namespace

bool OutboxNumbers::Load(std::string& error) {
  epoch_.clear();
  nextLine_ = nextWhisper_ = 1;
  std::vector<std::string> lines;
  const bool read = ReadLines(NumbersFileName(), lines, error);
  if (read && !lines.empty()) {
    const std::vector<std::string_view> fields = Fields(lines.front());
    const std::optional<std::int64_t> line = fields.size() == 3 ? Count(fields[1]) : std::nullopt;
    const std::optional<std::int64_t> whisper =
        fields.size() == 3 ? Count(fields[2]) : std::nullopt;
    // Nothing is assigned until all three fields pass, so an old epoch is never paired with
    // counters that restarted at 1, which would repeat ids.
    if (line && whisper && Word(fields[0]) && fields[0].size() <= 32) {
      epoch_ = std::string(fields[0]);
      nextLine_ = *line;
      nextWhisper_ = *whisper;
      return true;
    }
    error = NumbersFileName() + " is not a numbering of the outbox";
  }
  // Restarting at 1 is harmless because the epoch is part of each id. The new epoch exists only in
  // memory until Save.
  epoch_ = NewEpoch();
  return error.empty();
}

// With 5 as the next number, finding 7 makes it 8, while finding 3 leaves it at 5.
void OutboxNumbers::Raise(LineKind kind, std::int64_t number) {
  std::int64_t& next = kind == LineKind::kWhisper ? nextWhisper_ : nextLine_;
  if (number >= next) next = number + 1;
}

std::int64_t OutboxNumbers::Take(LineKind kind) {
  return kind == LineKind::kWhisper ? nextWhisper_++ : nextLine_++;
}

bool OutboxNumbers::Save(std::string& error) {
  return Replace(NumbersFileName(),
                 std::vector<std::string>{epoch_ + "\t" + std::to_string(nextLine_) + "\t" +
                                          std::to_string(nextWhisper_)},
                 error);
}

std::string OutboxNumbers::Id(const std::string& board, LineKind kind, std::int64_t number) const {
  return board + "-" + epoch_ + (kind == LineKind::kWhisper ? "-W" : "-L") + std::to_string(number);
}

std::string RecordHead(const DeliveredId& line) {
  return line.id + "\t" + line.board + "\t" + line.epoch + "\t" + std::to_string(line.seq);
}

namespace {

std::string Record(const DeliveredId& line, int node) {
  std::string record = RecordHead(line);
  if (node > 0) record += "\t" + std::to_string(node);
  return record;
}

// The records that stand for a line in a rewrite.
void AddRecords(const NotedLine& noted, std::vector<std::string>& records) {
  // Once a line is done its nodes no longer matter, so one record replaces them all.
  if (noted.done) {
    records.push_back(Record(noted.line, 0));
    return;
  }
  for (const int node : noted.nodes) records.push_back(Record(noted.line, node));
}

}  // namespace

void DeliveredIds::Apply(const DeliveredId& line, int node) {
  auto it = byId_.find(line.id);
  if (it == byId_.end()) {
    // The emptiness test covers a capacity of 0, where there is no front to drop yet.
    if (recent_.size() >= capacity_ && !recent_.empty()) {
      // The map entry goes first, while the front element still holds the id to erase by.
      byId_.erase(recent_.front().line.id);
      recent_.pop_front();
    }
    recent_.push_back({line, {}, false});
    // The pointer stays good because a deque's push_back and pop_front do not move its other
    // elements.
    it = byId_.emplace(line.id, &recent_.back()).first;
  }
  NotedLine& noted = *it->second;
  if (node == 0) {
    noted.done = true;
  } else if (std::find(noted.nodes.begin(), noted.nodes.end(), node) == noted.nodes.end()) {
    noted.nodes.push_back(node);
  }
}

bool DeliveredIds::Load(std::vector<NotedLine>& lines, std::string& error) {
  lines.clear();
  recent_.clear();
  byId_.clear();
  std::vector<std::string> records;
  if (!ReadLines(DeliveredIdsFileName(), records, error)) {
    lines_ = 0;
    if (!error.empty()) return false;
    OpenEarly();
    return true;
  }
  // Counts records skipped below too, since they take up room in the file until a rewrite.
  lines_ = records.size();
  for (const std::string& record : records) {
    const std::vector<std::string_view> fields = Fields(record);
    if ((fields.size() != 4 && fields.size() != 5) || !Word(fields[0])) continue;
    int node = 0;
    if (fields.size() == 5) {
      const std::optional<std::int64_t> n = Count(fields[4]);
      // The bound also keeps the cast to int in range.
      if (!n || *n > 9999) continue;
      node = static_cast<int>(*n);
    }
    DeliveredId line{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), 0};
    if (const std::optional<std::int64_t> seq = Count(fields[3])) line.seq = *seq;
    Apply(line, node);
  }
  lines.assign(recent_.begin(), recent_.end());
  OpenEarly();
  return true;
}

void DeliveredIds::Open() {
  if (file_.IsOpen()) return;
  file_.Assign(DeliveredIdsFileName());
  file_.AppendOrCreate();
}

void DeliveredIds::OpenEarly() {
  Open();
  platform::IoResult();  // the first note tries again, and says why
}

bool DeliveredIds::Note(const std::vector<DeliveryNote>& notes, std::string& error) {
  if (notes.empty()) return true;
  text_.clear();  // its room is kept: no allocation between an append and its note
  for (const DeliveryNote& note : notes) {
    if (note.head != nullptr) {
      text_ += *note.head;
      if (note.node > 0) {
        text_ += '\t';
        text_ += std::to_string(note.node);
      }
    } else {
      text_ += Record(*note.line, note.node);
    }
    text_ += "\r\n";
  }
  Open();
  file_.Write(text_);
  file_.Commit();
  if (platform::PendingIoResult() != 0) {
    error = TakeFailure();
    // Closing makes the next Note open the file afresh; the close's own error is then discarded,
    // as the reason is already taken.
    if (file_.IsOpen()) file_.Close();
    platform::IoResult();
    return false;
  }
  lines_ += notes.size();
  // Memory changes only after the write succeeded, so it claims no record that failed.
  for (const DeliveryNote& note : notes) Apply(*note.line, note.node);
  return true;
}

bool DeliveredIds::TrimIfDue(std::string& error) {
  // The second test matters when lines have several nodes: with a capacity of 100 and 300 records
  // left by the last rewrite, the next is due at 600. The first test alone would rewrite on each
  // call.
  if (lines_ < 2 * capacity_ || lines_ < 2 * rewritten_) return true;
  std::vector<std::string> records;
  for (const NotedLine& noted : recent_) AddRecords(noted, records);
  if (file_.IsOpen()) {
    file_.Close();
    platform::IoResult();  // everything was written at its note
  }
  // On failure the counts stand, so the next call tries again, and the next Note reopens the file.
  if (!Replace(DeliveredIdsFileName(), records, error)) return false;
  lines_ = rewritten_ = records.size();
  OpenEarly();
  return true;
}

}  // namespace barlink
