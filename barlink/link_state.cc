#include "barlink/link_state.h"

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
constexpr qb::NumberForm kCountForm{.max_digits = 18};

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

bool Word(std::string_view text) {
  if (text.empty() || text.size() > 80) return false;
  for (const char ch : text) {
    if (ch <= ' ' || ch > '~') return false;
  }
  return true;
}

std::optional<std::int64_t> Count(std::string_view text) {
  const std::optional<std::int64_t> n = qb::ParseWholeNumber(text, kCountForm);
  if (!n || *n < 1) return std::nullopt;
  return n;
}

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
  if (!qb::FileExists(file)) return false;
  platform::TextFile text(file);
  text.Reset();
  std::string line;
  while (!text.Eof()) {
    text.ReadLine(line, kMaxLine);
    if (!line.empty()) lines.push_back(line);
  }
  text.Close();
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
    if (line && whisper && Word(fields[0]) && fields[0].size() <= 32) {
      epoch_ = std::string(fields[0]);
      nextLine_ = *line;
      nextWhisper_ = *whisper;
      return true;
    }
    error = NumbersFileName() + " is not a numbering of the outbox";
  }
  epoch_ = NewEpoch();
  return error.empty();
}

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

bool DeliveredIds::Load(std::vector<DeliveredId>& entries, std::string& error) {
  entries.clear();
  std::vector<std::string> lines;
  if (!ReadLines(DeliveredIdsFileName(), lines, error)) {
    lines_ = 0;
    return error.empty();
  }
  lines_ = lines.size();
  const std::size_t from = lines.size() > capacity_ ? lines.size() - capacity_ : 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = Fields(lines[i]);
    if (fields.size() != 4 || !Word(fields[0])) continue;
    DeliveredId entry{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), 0};
    if (const std::optional<std::int64_t> seq = Count(fields[3])) entry.seq = *seq;
    entries.push_back(std::move(entry));
    recent_.push_back(lines[i]);
  }
  return true;
}

bool DeliveredIds::Remember(const DeliveredId& entry, std::string& error) {
  const std::string line =
      entry.id + "\t" + entry.board + "\t" + entry.epoch + "\t" + std::to_string(entry.seq);
  recent_.push_back(line);
  if (recent_.size() > capacity_) recent_.pop_front();
  if (lines_ + 1 >= 2 * capacity_) {
    if (!Replace(DeliveredIdsFileName(), recent_, error)) return false;
    lines_ = recent_.size();
    return true;
  }
  platform::TextFile text(DeliveredIdsFileName());
  text.AppendOrCreate();
  text.WriteLine(line);
  text.Close();
  if (platform::PendingIoResult() != 0) {
    error = TakeFailure();
    return false;
  }
  ++lines_;
  return true;
}

}  // namespace barlink
