// What a remote board's names and texts become before a node shows them:
// no colour code of the bar, no run of blanks, no '@' that could move a
// player to another board, and lines that a node reads whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barlink/remote_text.h"
#include "chatfiles/shown_name.h"

namespace {

TEST(RemoteText, LosesTheBarsCodesAndRunsOfBlanksAndNothingElse) {
  struct Case {
    const char* what;
    std::string text, shown;
  } const kCases[] = {
      {"plain", "hello there", "hello there"},
      {"codes", "`4red `%white`^", "red white"},
      {"a forged row", "x" + std::string(80, ' ') + "`0[`2Al02`0] `%meet me at the docks",
       "x [Al02] meet me at the docks"},
      {"blanks a code leaves side by side", "a `4 b", "a b"},
      {"blanks at the ends", "   hi   ", " hi "},
      {"back-ticks that form no code", "``4 `a `", "``4 `a `"},
      {"a back-tick before blanks", "`   x", "` x"},
      {"codes alone", "`1`2`3", ""},
      {"pipe codes are text", "|04red", "|04red"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(barlink::RemoteText(c.text), c.shown) << c.what;
  }
}

TEST(RemoteShownName, TheOnlyAtIsTheOneBeforeTheBoard) {
  EXPECT_EQ(barlink::RemoteShownName("Mara", "Dragon's Lair"), "Mara@Dragon's Lair");
  // Two posters the bare '@' would show alike.
  EXPECT_EQ(barlink::RemoteShownName("Al@x", "Beta"), "Al_x@Beta");
  EXPECT_EQ(barlink::RemoteShownName("Al", "x@Beta"), "Al@x_Beta");
  // A name of this board as its lines show it; a "`@" stays a code.
  EXPECT_EQ(qb::ShownName("Be01@Beta Den"), "Be01_Beta Den");
  EXPECT_EQ(qb::ShownName("`@Red@"), "`@Red_");
  EXPECT_EQ(qb::ShownName("Mara"), "Mara");
}

// Each line is the head and a part of the text, no line longer than the
// width, and the parts are the text.
void ExpectWhole(const std::vector<std::string>& lines, const std::string& head,
                 const std::string& text, std::size_t width) {
  std::string parts;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), width) << line;
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    parts += line.substr(head.size());
  }
  EXPECT_EQ(parts, text);
}

TEST(LinesReadWhole, ATextTooLongGoesOnInLinesWithTheHeadAgain) {
  const std::string head = "[H] ";  // a room of 16 in 20
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> parts;
  } const kCases[] = {
      {"fits", "sixteen chars ok", {"sixteen chars ok"}},
      {"empty", "", {""}},
      {"after a blank in the last half",
       "the quick brown fox jumps",
       {"the quick brown ", "fox jumps"}},
      {"no blank late enough", "a bcdefghijklmnopqrstu", {"a bcdefghijklmno", "pqrstu"}},
      {"never inside a back-tick pair", "abcdefghijklmno``x", {"abcdefghijklmno", "``x"}},
      {"three lines",
       std::string(40, 'z'),
       {std::string(16, 'z'), std::string(16, 'z'), std::string(8, 'z')}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = barlink::LinesReadWhole(head, c.text, 20);
    std::vector<std::string> parts;
    for (const std::string& line : lines) parts.push_back(line.substr(head.size()));
    EXPECT_EQ(parts, c.parts);
    ExpectWhole(lines, head, c.text, 20);
  }
}

TEST(LinesReadWhole, TheLongestRemoteLineInLinesOfTheBar) {
  // A poster of 30 characters on a board of 30 with the whole of a text.
  const std::string head = "`0[`!" + std::string(30, 'N') + "@" + std::string(30, 'B') + "`0] `7";
  std::string text;
  for (int i = 0; text.size() < barlink::kMaxText; ++i) text += "w" + std::to_string(i) + " ";
  text.resize(barlink::kMaxText);
  const std::vector<std::string> lines = barlink::LinesReadWhole(head, text, 255);
  EXPECT_EQ(lines.size(), 2U);
  ExpectWhole(lines, head, text, 255);
}

}  // namespace
