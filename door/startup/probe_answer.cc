/*
 * Separates a cursor position report from the rest of the terminal's answer, one byte at a time.
 * Feed holds an escape sequence back until it is decided, then either keeps its column or returns
 * its bytes to the other text in their order.
 */
#include "door/startup/probe_answer.h"

#include <cstddef>

namespace qb {
namespace {

constexpr char kEscape = '\x1b';
constexpr std::size_t kParamsMax = 16;  // "row;column" of any real screen fits

// The column of "row;column", 0 when the text is no such pair.
int ColumnOf(const std::string& params) {
  const std::size_t semicolon = params.find(';');
  // "12;40" gives 40; "12;", ";40" and "1;2;3" give 0.
  if (semicolon == std::string::npos || semicolon == 0 || semicolon + 1 == params.size()) return 0;
  int column = 0;
  for (std::size_t i = semicolon + 1; i < params.size(); ++i) {
    if (params[i] < '0' || params[i] > '9') return 0;
    column = column * 10 + (params[i] - '0');
  }
  return column;
}

}  // namespace

void ProbeAnswer::Feed(char ch) {
  switch (state_) {
    case State::kText:
      if (ch == kEscape) {
        state_ = State::kEscape;
      } else {
        rip_ += ch;
      }
      return;
    case State::kEscape:
      if (ch == '[') {
        params_.clear();
        state_ = State::kReport;
        return;
      }
      rip_ += kEscape;
      state_ = State::kText;
      // The byte goes through kText again because it may itself be an ESC that starts the real
      // report.
      Feed(ch);
      return;
    case State::kReport:
      if (ch == 'R') {
        const int column = ColumnOf(params_);
        if (column == 0) rip_ += std::string("\x1b[") + params_ + ch;
        // Later reports are removed from the text too, but the first column stays.
        if (column_ == 0) column_ = column;
        state_ = State::kText;
        return;
      }
      if (((ch >= '0' && ch <= '9') || ch == ';') && params_.size() < kParamsMax) {
        params_ += ch;
        return;
      }
      rip_ += std::string("\x1b[") + params_;
      state_ = State::kText;
      Feed(ch);
      return;
  }
}

}  // namespace qb
