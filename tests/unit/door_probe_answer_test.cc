// The start-up probe's answer: the cursor position report taken out of the
// RIP identification, in either order, and sequences that are no report.
#include <gtest/gtest.h>

#include <string>

#include "door/startup/probe_answer.h"

namespace {

struct AnswerCase {
  std::string bytes;
  std::string rip;
  int column;
};

TEST(ProbeAnswerTest, ReportAndRipIdentificationApart) {
  const AnswerCase kCases[] = {
      {"", "", 0},
      {"\x1b[5;2R", "", 2},
      {"\x1b[12;3R", "", 3},
      {"RIPSCRIP015400", "RIPSCRIP015400", 0},
      {"\x1b[1;2RRIPSCRIP015400", "RIPSCRIP015400", 2},
      {"RIPSCRIP\x1b[24;80R015400", "RIPSCRIP015400", 80},
      {"\x1b[1;2R\x1b[1;9R", "", 2},  // the first report counts
      {"\x1b[2J", "\x1b[2J", 0},      // no report
      {"\x1b[;R", "\x1b[;R", 0},      // no column
      {"\x1bX", "\x1bX", 0},
      {"\x1b[1;2", "", 0},  // unfinished: nothing yet
      {"\x1b[11111111111111111;2R",
       "\x1b[1111111111111111"
       "1;2R",
       0},  // too long to be one
  };
  for (const AnswerCase& c : kCases) {
    qb::ProbeAnswer answer;
    for (const char ch : c.bytes) answer.Feed(ch);
    EXPECT_EQ(answer.rip(), c.rip) << c.bytes;
    EXPECT_EQ(answer.reportedColumn(), c.column) << c.bytes;
  }
}

}  // namespace
