// The link's own small files in the data directory, which no node reads
// and only the link writes (one link per board):
//   BARLINK.SEQ  the outbox's numbering: "epoch TAB next line number TAB
//                next whisper number". A record of the outbox keeps the
//                number it was first sent with (outbox_record.h), so its id
//                is the same when a restarted link sends it again.
//   BARLINK.GOT  the lines of other boards delivered lately, one record a
//                line: "id TAB board TAB epoch TAB seq TAB node" once node's
//                mailbox has the line (written right after the append), and
//                the same without the node once the line is done (every
//                node it was for has it or was given up). A restarted link
//                drops what the broker hands it again when it is done, and
//                hands the rest only to the nodes that lack it. Bounded: the
//                records of the newest capacity lines are kept, and once
//                the file holds twice as many records as that took, it is
//                rewritten with them, a done line in one record.
// A file that cannot be read or written is a reason for the log; the link
// goes on (with a new epoch, or without the ids of the last run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "barlink/wire_format.h"
#include "platform/files/text_file.h"

namespace barlink {

class OutboxNumbers {
 public:
  // Reads BARLINK.SEQ; a missing or unreadable one starts a new epoch
  // (false with the reason when it is there and cannot be read).
  [[nodiscard]] bool Load(std::string& error);
  // A record found numbered in the outbox: the next numbers come after it.
  void Raise(LineKind kind, std::int64_t number);
  // The number for the next record of that kind to be sent.
  std::int64_t Take(LineKind kind);
  // Writes BARLINK.SEQ in one replacement.
  [[nodiscard]] bool Save(std::string& error);

  const std::string& epoch() const { return epoch_; }
  // The line's id on the wire: the board, the epoch, L (lines) or W
  // (whispers) and the number.
  std::string Id(const std::string& board, LineKind kind, std::int64_t number) const;

 private:
  std::string epoch_;
  std::int64_t nextLine_ = 1;
  std::int64_t nextWhisper_ = 1;
};

struct DeliveredId {
  std::string id;
  std::string board;
  std::string epoch;
  std::int64_t seq = 0;
};

// What BARLINK.GOT tells of one line.
struct NotedLine {
  DeliveredId line;
  std::vector<int> nodes;  // whose mailboxes have it
  bool done = false;
};

// One record: node's mailbox has the line (node > 0), or the line is done
// (node 0). head, when given, is the line's RecordHead, made before the
// append, so that the record waits for less after it.
struct DeliveryNote {
  const DeliveredId* line = nullptr;
  int node = 0;
  const std::string* head = nullptr;
};
// The fields of the line's records before the node.
std::string RecordHead(const DeliveredId& line);

class DeliveredIds {
 public:
  explicit DeliveredIds(std::size_t capacity) : capacity_(capacity) {}
  // The newest capacity lines of BARLINK.GOT, oldest first; false with the
  // reason when the file is there and cannot be read.
  [[nodiscard]] bool Load(std::vector<NotedLine>& lines, std::string& error);
  // Appends the records in one write to the file, which stays open for the
  // next ones.
  [[nodiscard]] bool Note(const std::vector<DeliveryNote>& notes, std::string& error);
  // Rewrites the file with the newest capacity lines once it holds twice
  // the records they take (and at least twice the capacity); apart from
  // Note, so that no record waits for a rewrite.
  [[nodiscard]] bool TrimIfDue(std::string& error);

 private:
  void Apply(const DeliveredId& line, int node);
  // The file is opened at the load and after a rewrite, so that no record
  // waits for an open; Open leaves a failure pending.
  void Open();
  void OpenEarly();

  std::size_t capacity_;
  std::deque<NotedLine> recent_;  // the newest lines, oldest first
  std::unordered_map<std::string, NotedLine*> byId_;
  std::size_t lines_ = 0;      // records in the file
  std::size_t rewritten_ = 0;  // records the last rewrite left
  platform::TextFile file_;    // open for appending between records
  std::string text_;           // the records of one write
};

}  // namespace barlink
