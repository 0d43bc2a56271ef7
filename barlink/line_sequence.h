// The numbers of each board's lines as they come, so that a line the broker
// lost on the way (a queue it cut, a message it dropped) is noticed: a
// board's lines are numbered one by one within an epoch, and a number
// beyond the next one means the ones between never came. A number at or
// below the last one is a repeat or a line sent again after the board's
// link restarted, never a gap; a new epoch starts the count anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace barlink {

struct SequenceGap {
  std::int64_t first = 0;  // the first number missing
  std::int64_t last = 0;   // and the last
};

class LineSequence {
 public:
  // Boards followed at most; the lines of one more are not looked at.
  static constexpr std::size_t kMaxBoards = 1024;

  // Notes the line numbered seq in the board's epoch; the numbers that
  // were skipped before it, if any.
  std::optional<SequenceGap> See(std::string_view board, std::string_view epoch, std::int64_t seq);

 private:
  struct Last {
    std::string epoch;
    std::int64_t seq = 0;
  };
  std::map<std::string, Last, std::less<>> boards_;
};

}  // namespace barlink
