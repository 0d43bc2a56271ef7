/*
 * Keeps one epoch and last number per board, and turns a jump in the numbers into the range
 * skipped.
 */
#include "barlink/line_sequence.h"

namespace barlink {

std::optional<SequenceGap> LineSequence::See(std::string_view board, std::string_view epoch,
                                             std::int64_t seq) {
  if (seq < 1) return std::nullopt;
  auto it = boards_.find(board);
  if (it == boards_.end()) {
    if (boards_.size() >= kMaxBoards) return std::nullopt;
    boards_.emplace(std::string(board), Last{std::string(epoch), seq});
    return std::nullopt;
  }
  Last& last = it->second;
  if (last.epoch != epoch) {
    last = Last{std::string(epoch), seq};
    return std::nullopt;
  }
  if (seq <= last.seq) return std::nullopt;
  std::optional<SequenceGap> gap;
  // After 5, a 9 gives the gap 6 to 8, while a 6 gives none.
  if (seq > last.seq + 1) gap = SequenceGap{last.seq + 1, seq - 1};
  last.seq = seq;
  return gap;
}

}  // namespace barlink
