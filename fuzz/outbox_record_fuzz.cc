// The link's outbox BARLINK.DAT as the nodes left it, or anything else that
// writes into the data directory: the link reads it under its lock, makes a
// record of each line it can, and takes lines out once the broker has them.
// Every record keeps the outbox's bounds and, written again as a node
// writes it, reads back the same; whatever a caller types stays one field of
// one record; and what the link takes out leaves exactly the lines after it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barlink/link_files.h"
#include "barlink/outbox_record.h"
#include "barlink/remote_text.h"
#include "chatfiles/link_outbox.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/remote_roster.h"
#include "fuzz/fuzz_support.h"

namespace {

using barlink::LineKind;
using barlink::OutboxRecord;

constexpr std::string_view kOutbox = "BARLINK.DAT";
constexpr std::size_t kMaxLine = 1024;  // what the link reads of one line

void Require(bool holds) {
  if (!holds) std::abort();
}

// Nothing in a field can steer a terminal or end the record's line.
bool Filtered(std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127 || byte == 255) return false;
  }
  return true;
}

void RequireName(std::string_view name) {
  Require(!name.empty() && name.size() <= barlink::kMaxName && Filtered(name));
  Require(name.find('`') == std::string_view::npos);
  Require(name.front() != ' ' && name.back() != ' ');
}

// The board a whisper names: empty (none named), or as long as a board's
// shown name may be, filtered as a name is.
void RequireBoard(std::string_view board) {
  if (board.empty()) return;
  Require(board.size() <= qb::kRemoteBoardLength && Filtered(board));
  Require(board.find('`') == std::string_view::npos);
  Require(board.front() != ' ' && board.back() != ' ');
}

void RequireBounds(const OutboxRecord& record) {
  Require(!record.node.empty() && record.node.size() <= 10);
  Require(record.node.find_first_not_of("0123456789") == std::string::npos);
  Require(record.seconds >= 0);
  RequireName(record.name);
  Require(record.target.size() <= qb::kLinkTargetLength && Filtered(record.target));
  Require(record.text.size() <= barlink::kMaxText && Filtered(record.text));
  const bool notice = record.kind == LineKind::kEntered || record.kind == LineKind::kLeft;
  if (notice) Require(record.text.empty());
  if (record.kind == LineKind::kChat || record.kind == LineKind::kAction) {
    Require(!record.text.empty());
  }
  if (record.kind == LineKind::kWhisper) {
    std::string player, board;
    Require(barlink::SplitTarget(record.target, player, board));
    RequireName(player);
    RequireBoard(board);
  } else {
    Require(record.target.empty());
  }
}

bool SameRecord(const OutboxRecord& a, const OutboxRecord& b) {
  return a.kind == b.kind && a.seconds == b.seconds && a.node == b.node && a.name == b.name &&
         a.target == b.target && a.text == b.text;
}

// What the link reads of the outbox; the program must not end on it.
struct Outbox {
  std::vector<std::string> lines;
  std::size_t total = 0;
};
Outbox g_read;
std::size_t g_take = 0;
bool g_done = false;

Outbox ReadAll() {
  g_done = false;
  const bool came_back = qb::fuzz::RunUntilEnd([] {
    std::string error;
    g_done =
        barlink::ReadOutbox(0, static_cast<std::size_t>(-1), g_read.lines, g_read.total, error) &&
        error.empty();
  });
  Require(came_back && g_done);
  Require(!std::filesystem::exists(qb::LockName(kOutbox)));
  return g_read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::fuzz::Put(kOutbox, qb::fuzz::AsText(data, size));

  const Outbox outbox = ReadAll();
  Require(outbox.lines.size() == outbox.total);
  for (const std::string& line : outbox.lines) {
    Require(line.size() <= kMaxLine);
    Require(line.find_first_of("\r\n\x1a") == std::string::npos);
    if (const std::optional<OutboxRecord> record = barlink::ParseOutboxRecord(line)) {
      RequireBounds(*record);
      // The letter that made the record makes it again.
      const std::string again =
          qb::LinkRecordLine({static_cast<qb::LinkRecordKind>(line[0]), record->seconds,
                              record->node, record->name, record->target, record->text});
      const std::optional<OutboxRecord> reread = barlink::ParseOutboxRecord(again);
      Require(reread && SameRecord(*reread, *record));
    }
    if (line.empty()) continue;
    // The line typed by a caller: one chat record whose text is what was
    // typed, cut to the bar's length, each control byte a '.'.
    const std::string posted =
        qb::LinkRecordLine({qb::LinkRecordKind::kChat, 1767000000, "1", "Mara", {}, line});
    const std::optional<OutboxRecord> chat = barlink::ParseOutboxRecord(posted);
    Require(chat.has_value());
    RequireBounds(*chat);
    Require(chat->text.size() == std::min(line.size(), barlink::kMaxText));
    for (std::size_t i = 0; i < chat->text.size(); ++i) {
      Require(chat->text[i] == line[i] || (chat->text[i] == '.' && !Filtered(line.substr(i, 1))));
    }
    // The line as a name: refused, or a name within the bounds.
    const std::optional<OutboxRecord> entered = barlink::ParseOutboxRecord(
        qb::LinkRecordLine({qb::LinkRecordKind::kEntered, 1767000000, "1", line, {}, {}}));
    if (entered) RequireBounds(*entered);
  }

  // The link takes the first half out; the rest stays, line for line.
  g_take = (outbox.total + 1) / 2;
  g_done = false;
  const bool came_back = qb::fuzz::RunUntilEnd([] {
    std::string error;
    g_done = barlink::RemoveFromOutbox(g_take, error) && error.empty();
  });
  Require(came_back && g_done);
  Require(!std::filesystem::exists(qb::LockName(kOutbox)));
  if (g_take > 0 && g_take == outbox.total) Require(!std::filesystem::exists(kOutbox));
  const Outbox rest = ReadAll();
  Require(rest.total == outbox.total - g_take);
  Require(std::equal(rest.lines.begin(), rest.lines.end(),
                     outbox.lines.begin() + static_cast<std::ptrdiff_t>(g_take),
                     outbox.lines.end()));
  return 0;
}
