// The link's own small files in the data directory, which no node reads
// and only the link writes (one link per board):
//   BARLINK.SEQ  the outbox's numbering: "epoch TAB next line number TAB
//                next whisper number". A record of the outbox keeps the
//                number it was first sent with (outbox_record.h), so its id
//                is the same when a restarted link sends it again.
//   BARLINK.GOT  the ids of the lines of other boards delivered lately, one
//                a line, "id TAB board TAB epoch TAB seq": a restarted link
//                drops what the broker hands it again. Bounded: once it
//                holds twice its capacity, it is rewritten with the newest
//                capacity lines.
// A file that cannot be read or written is a reason for the log; the link
// goes on (with a new epoch, or without the ids of the last run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "barlink/wire_format.h"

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

class DeliveredIds {
 public:
  explicit DeliveredIds(std::size_t capacity) : capacity_(capacity) {}
  // The newest capacity entries of BARLINK.GOT, oldest first; false with
  // the reason when the file is there and cannot be read.
  [[nodiscard]] bool Load(std::vector<DeliveredId>& entries, std::string& error);
  // Appends one entry; rewrites the file with the newest capacity entries
  // once it holds twice as many.
  [[nodiscard]] bool Remember(const DeliveredId& entry, std::string& error);

 private:
  std::size_t capacity_;
  std::deque<std::string> recent_;  // the newest lines, for the rewrite
  std::size_t lines_ = 0;           // in the file
};

}  // namespace barlink
