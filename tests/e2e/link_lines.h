// What the end-to-end tests of the link between boards look for in what a
// board received: the lines of outbox_poster (tests/e2e/programs), which
// hands lines to a link as its nodes do, counted in a caller's screen or a
// mailbox, each of them once and in order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"
#include "e2e/linked_board.h"

namespace e2e {

// outbox_poster's text of line i (from 1) of the player.
inline std::string PostedText(const std::string& player, int i) {
  char number[16];
  std::snprintf(number, sizeof number, "-L%06d", i);
  return player + number;
}

// Runs outbox_poster in the board's LORD directory: count lines of the
// player at rate lines a second.
inline std::unique_ptr<Process> StartPoster(const LinkedBoard& board, const std::string& player,
                                            int count, double rate) {
  RunOptions run;
  run.argv = {PROGRAM_outbox_poster, player, std::to_string(count), std::to_string(rate)};
  run.cwd = board.lord().path();
  run.console_on_pty = false;
  return std::make_unique<Process>(run);
}

// How often each of the player's lines 1..count shows in the text, and
// whether they show in order; a summary of what is wrong, empty when each
// shows once, in order.
inline std::string EachOnceInOrder(const std::string& text, const std::string& player, int count,
                                   bool in_order = true) {
  std::string wrong;
  int missing = 0, doubled = 0, misplaced = 0;
  std::size_t at = 0;
  for (int i = 1; i <= count; ++i) {
    const std::string line = PostedText(player, i);
    const int times = Count(text, line);
    if (times == 0) ++missing;
    if (times > 1) ++doubled;
    if (times == 0 && wrong.size() < 400) wrong += " " + line + " x0";
    if (times == 0) continue;
    const std::size_t found = text.find(line, at);
    if (found == std::string::npos) {
      ++misplaced;
    } else {
      at = found + line.size();
    }
    if ((times != 1 || (in_order && found == std::string::npos)) && wrong.size() < 400) {
      wrong += " " + line + " x" + std::to_string(times);
    }
  }
  if (missing == 0 && doubled == 0 && (!in_order || misplaced == 0)) return {};
  return std::to_string(missing) + " lost, " + std::to_string(doubled) + " doubled, " +
         std::to_string(misplaced) + " out of order:" + wrong;
}

}  // namespace e2e
