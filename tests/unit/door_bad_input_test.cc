// The door's readers of outside files fed on purpose with lines far longer
// than any field and with binary garbage: the lines a reader uses still come
// from the right line numbers, and garbage reads as the defaults, not as an
// error or a hang.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "door/session/door_session.h"
#include "door/startup/control_file.h"
#include "door/startup/drop_files.h"
#include "tests/unit/door_startup_fixture.h"

namespace {

using qb::door;

// One line of the given length without line ends or Ctrl-Z, of every other
// byte value.
std::string JunkLine(std::mt19937& random, std::size_t length) {
  std::string out;
  while (out.size() < length) {
    const char c = static_cast<char>(random() % 256);
    if (c != '\r' && c != '\n' && c != '\x1A') out += c;
  }
  return out;
}

class DoorBadInputTest : public door_test::StartupTest {};

// Every line a reader does not use is 70,000 bytes of junk; the used lines
// carry their values. A reader that lost its place in a long line would
// take its fields from the wrong lines.
TEST_F(DoorBadInputTest, OverLongLinesKeepTheDropFileLineNumbers) {
  struct Case {
    std::uint8_t type;
    const char* file;
    int lines;
    std::map<int, std::string> used;
    const char* first;
    const char* last;
    int minutes;
    std::uint32_t baud;
  };
  const Case kCases[] = {
      {7,
       "DORINFO1.DEF",
       12,
       {{4, "COM1"},
        {5, "2400 BAUD,N,8,1"},
        {7, "Joe"},
        {8, "Caller"},
        {10, "1"},
        {11, "10"},
        {12, "45"}},
       "JOE",
       "CALLER",
       45,
       2400},
      {8,
       "INFO.BBS",
       9,
       {{1, "Joe Caller"}, {2, "2400"}, {3, "1"}, {4, "10"}, {5, "FALSE"}, {7, "45"}, {8, "TRUE"}},
       "JOE",
       "CALLER",
       45,
       2400},
      {5,
       "CHAIN.TXT",
       23,
       {{2, "Joe Caller"},
        {11, "10"},
        {14, "1"},
        {15, "1"},
        {16, "2700.00"},
        {20, "2400"},
        {21, "1"},
        {22, "The BBS"},
        {23, "Sy Sop"}},
       "JOE",
       "CALLER",
       45,
       2400},
      {11,
       "DOOR.SYS",
       20,
       {{1, "COM1:"}, {5, "2400"}, {10, "Joe Caller"}, {15, "10"}, {19, "45"}, {20, "GR"}},
       "JOE",
       "CALLER",
       45,
       2400},
      {12,
       "SFDOORS.DAT",
       11,
       {{2, "Joe Caller"}, {5, "2400"}, {6, "1"}, {7, "45"}, {10, "TRUE"}, {11, "10"}},
       "JOE",
       "CALLER",
       45,
       2400},
      {13,
       "JUMPER.DAT",
       16,
       {{5, "Joe"}, {6, "Caller"}, {8, "45"}, {9, "1"}, {10, "2400"}, {15, "FALSE"}, {16, "TRUE"}},
       "JOE",
       "CALLER",
       45,
       2400},
      {14,
       "TRIBBS.SYS",
       14,
       {{2, "Joe Caller"}, {6, "Y"}, {7, "45"}, {11, "1"}, {12, "1"}, {13, "2400"}, {14, "2400"}},
       "JOE",
       "CALLER",
       45,
       2400},
  };
  std::mt19937 random(1);
  for (const Case& c : kCases) {
    std::vector<std::string> lines;
    for (int n = 1; n <= c.lines; ++n) {
      auto used = c.used.find(n);
      lines.push_back(used != c.used.end() ? used->second : JunkLine(random, 70000));
    }
    Put(c.file, door_test::CrLf(lines));
    door = qb::DoorSession{};
    door.config.dropFileType = c.type;
    door.caller.nodeNumber = 1;
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.userFirstName.str(), c.first) << c.file;
    EXPECT_EQ(door.caller.userLastName.str(), c.last) << c.file;
    EXPECT_EQ(door.caller.minutesAllowed, c.minutes) << c.file;
    EXPECT_EQ(door.caller.baudRate, c.baud) << c.file;
    EXPECT_EQ(door.caller.comPort, 1) << c.file;
    EXPECT_FALSE(door.caller.localMode) << c.file;
  }
}

// A node control file of binary garbage and over-long lines, with two
// keyword lines among them: the keywords are read, the rest is ignored.
TEST_F(DoorBadInputTest, GarbledControlFileKeepsItsKeywordLines) {
  std::mt19937 random(2);
  std::string file;
  for (int i = 0; i < 50; ++i) {
    std::string junk = JunkLine(random, 1 + random() % 5000);
    junk[0] = '\xB0';  // no line of junk starts with a keyword
    file += junk + (i % 2 == 0 ? "\r\n" : "\n");
    if (i == 10) file += "COMPORT 3\r\n";
    if (i == 40) file += "MAXTIME 42\r\n";
  }
  Put("NODE1.DAT", file);
  qb::ReadControlFile("NODE1.DAT");
  EXPECT_EQ(door.caller.comPort, 3);
  EXPECT_EQ(door.config.maxTime, 42);
  EXPECT_EQ(door.config.dropFileType, 1);  // the default: local logon
}

}  // namespace
