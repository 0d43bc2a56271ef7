// The add-on list's lines found in its bytes, and lines taken out with every
// other byte kept.
#include <gtest/gtest.h>

#include "config/third_party_list.h"

namespace {

std::vector<std::string> Texts(const std::vector<qb::ListLine>& lines) {
  std::vector<std::string> texts;
  for (const qb::ListLine& line : lines) texts.push_back(line.text);
  return texts;
}

TEST(ThirdPartyList, LinesAsALineReaderSeesThem) {
  struct Case {
    std::string bytes;
    std::vector<std::string> texts;
  };
  const std::string long_line(300, 'L');
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"\r\n\r\n", {"", ""}},
      {long_line + "\r\nx\r\n", {long_line.substr(0, 255), "x"}},
      // A Ctrl-Z ends what a reader sees; what follows it is still there.
      {"a\r\n\x1A"
       "b\r\n",
       {"a"}},
      {"a\x1A"
       "b\r\n",
       {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(qb::ListLines(c.bytes)), c.texts) << c.bytes;
}

TEST(ThirdPartyList, LinesTakenOutKeepEveryOtherByte) {
  const std::string long_line(300, 'L');
  const std::string bytes = "X *\r\nGame X\nD:\\bar\\QUORBAR *\r\nLive Chat\r" + long_line +
                            "\r\nlast\x1A"
                            "after the end\r\n";
  const std::vector<qb::ListLine> lines = qb::ListLines(bytes);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(qb::WithoutLines(bytes, lines, 3, 2), "X *\r\nGame X\n" + long_line +
                                                      "\r\nlast\x1A"
                                                      "after the end\r\n");
  // The last line before the Ctrl-Z, without a line end of its own.
  EXPECT_EQ(qb::WithoutLines(bytes, lines, 6, 2),
            "X *\r\nGame X\nD:\\bar\\QUORBAR *\r\nLive Chat\r" + long_line +
                "\r\n\x1A"
                "after the end\r\n");
  EXPECT_EQ(qb::WithoutLines(bytes, lines, 0, 2), bytes);
}

}  // namespace
