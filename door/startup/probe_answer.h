// What the caller's terminal answers to the start-up probe, apart: the RIP
// identification ("RIPSCRIP015400") and a cursor position report
// (ESC [ row ; column R, the answer to ESC [ 6 n) arrive in one stream, in
// either order. The report is taken out; every other byte is the RIP answer.
#pragma once

#include <string>

namespace qb {

class ProbeAnswer {
 public:
  void Feed(char ch);
  // The bytes that are not the report (a sequence that turned out to be no
  // report included, as it came).
  const std::string& rip() const { return rip_; }
  // The column of the first report, 0 while none came.
  int reportedColumn() const { return column_; }

 private:
  enum class State { kText, kEscape, kReport };
  State state_ = State::kText;
  std::string params_;  // of the report being read: digits and ';'
  std::string rip_;
  int column_ = 0;
};

}  // namespace qb
