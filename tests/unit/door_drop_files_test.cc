// The drop-file readers: one fixture file per kind with every field it
// carries, the cases where a wrong line or offset would give a wrong caller
// or time, broken files that must read as empty or 0, and the error end of a
// missing file with each reader's own text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/startup/drop_files.h"
#include "door/startup/split_name.h"
#include "platform/process/exit_chain.h"
#include "tests/unit/door_startup_fixture.h"

namespace {

using door_test::CrLf;
using qb::door;

// What a reader leaves in the session.
struct Caller {
  std::string first, last;
  // Signed, because a reader may leave a negative allowance: DOOR.SYS with "-5" gives -5 and the
  // PCBoard 14/15 record here gives -10.
  int minutes;
  std::uint32_t baud, lock_baud;
  int com_port;
  bool local;
  int node;
  int security;
  int graphics;
};

// Fills Caller by position, so this list must keep the order of the fields in Caller. Neighbours
// such as node, security and graphics are all int, and swapping two of them would still compile
// and compare the wrong values.
Caller SessionCaller() {
  return {door.caller.userFirstName.str(),
          door.caller.userLastName.str(),
          door.caller.minutesAllowed,
          door.caller.baudRate,
          door.caller.lockBaud,
          door.caller.comPort,
          door.caller.localMode,
          door.caller.nodeNumber,
          door.caller.securityLevel,
          door.caller.graphicsLevel};
}

// Takes one snapshot and compares it field by field. EXPECT_EQ does not stop the test, so one run
// reports each field that is wrong, and the label names the table row it belongs to.
void ExpectCaller(const Caller& want, const std::string& label) {
  Caller got = SessionCaller();
  EXPECT_EQ(got.first, want.first) << label;
  EXPECT_EQ(got.last, want.last) << label;
  EXPECT_EQ(got.minutes, want.minutes) << label;
  EXPECT_EQ(got.baud, want.baud) << label;
  EXPECT_EQ(got.lock_baud, want.lock_baud) << label;
  EXPECT_EQ(got.com_port, want.com_port) << label;
  EXPECT_EQ(got.local, want.local) << label;
  EXPECT_EQ(got.node, want.node) << label;
  EXPECT_EQ(got.security, want.security) << label;
  EXPECT_EQ(got.graphics, want.graphics) << label;
}

// The tests share one pattern: put a file, call Session, adjust the global door, assign the result
// of ReadDropFile back to door.caller, then look at door. The order matters, because Session
// throws away whatever was set in door before it.
class DropFileTest : public door_test::StartupTest {
 protected:
  // A fresh session that reads drop files of this type from dir.
  void Session(std::uint8_t type, const std::string& dos_dir, std::uint8_t node = 1) {
    // Replaces the whole session, so nothing read in an earlier table row can make a later one
    // pass. It also resets config, which is why tests set colour1Flag, maxTime or a preset level
    // after this call and not before.
    door = qb::DoorSession{};
    door.config.dropFileType = type;
    door.config.dropFileDir = dos_dir;
    // The node is an input as well as a result: it picks the DORINFO file name, and it stays in
    // place when a reader finds no node of its own.
    door.caller.nodeNumber = node;
  }
  // The kind is a directory name below dropfiles. DosDir turns the host path into the form that
  // dropFileDir takes.
  static std::string Fixture(const std::string& kind) {
    return DosDir(std::string(QUORBAR_FIXTURES) + "/dropfiles/" + kind);
  }
};

// Reads one real file per row and checks all ten fields of Caller, also those the reader should
// not touch. The pcboard15 fixture is read twice, as type 6 and as type 10: the same bytes give
// graphics 5 for the first and 3 for the second, and the rest must agree.
TEST_F(DropFileTest, EachKindFromItsFixture) {
  struct Case {
    const char* kind;
    std::uint8_t type;
    // The node the session starts with. The quick row needs 10 to open DORINFOA.DEF, while the
    // tribbs row starts at 1 and must end at the 9 from its file.
    std::uint8_t node;
    Caller want;
  };
  // The session's start values where a reader leaves a field alone:
  // security 0, node 1, graphics 3, lock speed 0, port 0.
  const Case kCases[] = {
      {"rbbs", 7, 1, {"ARTHUR", "DENT", 55, 9600, 0, 2, false, 1, 40, 2}},
      {"quick", 3, 10, {"FORD", "PREFECT", 30, 38400, 0, 1, false, 10, 20, 3}},
      {"pcboard12", 4, 1, {"JOHN", "VANDYKE", 91, 2400, 0, 0, false, 1, 0, 3}},
      {"pcboard15", 6, 1, {"ZAPHOD", "BEEBLEBROX", 45, 2400, 0, 2, false, 1, 50, 5}},
      {"pcboard15", 10, 1, {"ZAPHOD", "BEEBLEBROX", 45, 2400, 0, 2, false, 1, 50, 3}},
      {"phoenix", 8, 1, {"TRILLIAN", "ASTRAMCMILLAN", 33, 19200, 0, 3, false, 1, 25, 3}},
      {"wwiv", 5, 1, {"SLARTI", "BARTFAST", 47, 14400, 0, 2, false, 1, 100, 3}},
      {"doorsys", 11, 1, {"MARVIN", "THEANDROID", 60, 19200, 0, 1, false, 1, 110, 3}},
      {"spitfire", 12, 1, {"EDDIE", "SHIPBOARDCOMPUTER", 90, 0, 0, 1, false, 1, 60, 3}},
      {"2am", 13, 1, {"HOTBLACK", "DESIATO", 44, 2400, 0, 4, false, 1, 0, 2}},
      {"tribbs", 14, 1, {"RANDOM", "FREQUENTFLYERDENT", 15, 38400, 38400, 2, false, 9, 0, 3}},
      {"door32", 15, 1, {"PROSTETNIC", "VOGONJELTZ", 75, 38400, 0, 0, false, 4, 30, 3}},
      {"door32-linux", 15, 1, {"ZARNIWOOP", "", 200, 57600, 0, 2, false, 2, 20, 5}},
      {"door32-local", 15, 1, {"FENCHURCH", "", 45, 0, 0, 0, true, 1, 255, 1}},
  };
  for (const Case& c : kCases) {
    Session(c.type, Fixture(c.kind), c.node);
    door.caller = qb::ReadDropFile(door.caller);
    // The type is part of the label because pcboard15 appears in two rows, which the kind alone
    // could not tell apart.
    ExpectCaller(c.want, std::string(c.kind) + " as type " + std::to_string(c.type));
  }
  // DOOR32.SYS tells how the caller is reached: the socket of its line 2.
  Session(15, Fixture("door32"));
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.line, qb::CallerLine::kSocket);
  EXPECT_EQ(door.caller.socketHandle, 7);
  Session(15, Fixture("door32-linux"));  // door32.sys with LF line ends
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.line, qb::CallerLine::kSerial);
  // CHAIN.TXT alone replaces the BBS and sysop names.
  Session(5, Fixture("wwiv"));
  // The returned caller is only part of the result here: the names checked below are in
  // door.config, which the reader changes directly.
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.config.bbsName.view(), "Magrathea BBS");
  EXPECT_EQ(door.config.sysopFirstName.view(), "Deep");
  EXPECT_EQ(door.config.sysopLastName.view(), "Thought");
}

// Type 9 gives DORINFO1.DEF for both nodes tried. For the other types a node up to 9 is its own
// digit, 10 to 35 become the letters A to Z (10 is A, 35 is A + 25 = Z), and from 36 on the number
// is written out in decimal.
TEST_F(DropFileTest, DorinfoFileNames) {
  struct Case {
    std::uint8_t type, node;
    const char* name;
  } const kCases[] = {
      {7, 1, "DORINFO1.DEF"},  {7, 3, "DORINFO3.DEF"},   {3, 10, "DORINFOA.DEF"},
      {7, 35, "DORINFOZ.DEF"}, {7, 36, "DORINFO36.DEF"}, {7, 40, "DORINFO40.DEF"},
      {9, 7, "DORINFO1.DEF"},  {9, 12, "DORINFO1.DEF"},  {7, 0, "DORINFO0.DEF"},
  };
  for (const Case& c : kCases) {
    // The casts to int make the message show numbers. A std::uint8_t would be streamed as a
    // character, so node 10 would print as a line feed.
    EXPECT_EQ(qb::DorinfoFileName(c.type, c.node), c.name) << int(c.type) << " " << int(c.node);
  }
}

// A DORINFO of twelve lines with the given port, speed and graphics lines.
std::string Dorinfo(const std::string& port, const std::string& speed,
                    const std::string& graphics) {
  return CrLf({"BBS", "S", "O", port, speed, "0", "Ann", "Lee", "X", graphics, "10", "60"});
}

// The same graphics digit means different levels by type: 1 gives 2 for RBBS but 3 for QUICK, and
// 0 gives 1 and 2. With colour1Flag set, RBBS reads 1 as 3 too. A caller is local when the speed
// comes out as 0 or the port is 0, and a speed without the word BAUD counts as 0.
TEST_F(DropFileTest, DorinfoLines) {
  struct Case {
    const char* label;
    std::uint8_t type;
    bool colour1;
    std::string port, speed, graphics;
    std::uint32_t baud;
    int com_port;
    bool local;
    int level;
  } const kCases[] = {
      {"RBBS 1", 7, false, "COM1", "2400 BAUD,N,8,1", "1", 2400, 1, false, 2},
      {"QUICK 1", 3, false, "COM1", "2400 BAUD,N,8,1", "1", 2400, 1, false, 3},
      {"RBBS 0", 7, false, "COM1", "2400 BAUD,N,8,1", "0", 2400, 1, false, 1},
      {"QUICK 0", 3, false, "COM1", "2400 BAUD,N,8,1", "0", 2400, 1, false, 2},
      {"RBBS with COLOR1", 7, true, "COM1", "2400 BAUD", "1", 2400, 1, false, 3},
      {"DORINFO1", 9, false, "COM1", "2400 BAUD", " 2 ", 2400, 1, false, 4},
      {"LOCAL speed", 7, false, "COM1", "LOCAL", "1", 0, 1, true, 2},
      {"0 BAUD", 7, false, "COM1", "0 BAUD,N,8,1", "1", 0, 1, true, 2},
      {"LOCAL BAUD", 7, false, "COM1", "LOCAL BAUD", "1", 0, 1, true, 2},
      {"speed lower case", 7, false, "COM1", "19200 baud", "1", 19200, 1, false, 2},
      {"speed without BAUD", 7, false, "COM1", "19200", "1", 0, 1, true, 2},
      {"port 0", 7, false, "COM0", "2400 BAUD", "1", 2400, 0, true, 2},
      {"short port line", 7, false, "CO", "2400 BAUD", "1", 2400, 0, true, 2},
      {"graphics not a number", 7, false, "COM1", "2400 BAUD", "ANSI", 2400, 1, false, 1},
  };
  for (const Case& c : kCases) {
    Put("DORINFO1.DEF", Dorinfo(c.port, c.speed, c.graphics));
    // Node 1 makes types 3, 7 and 9 all open DORINFO1.DEF, so one file name serves the whole
    // table.
    Session(c.type, "");
    door.config.colour1Flag = c.colour1;
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.baudRate, c.baud) << c.label;
    EXPECT_EQ(door.caller.comPort, c.com_port) << c.label;
    EXPECT_EQ(door.caller.localMode, c.local) << c.label;
    EXPECT_EQ(door.caller.graphicsLevel, c.level) << c.label;
    EXPECT_EQ(door.caller.minutesAllowed, 60) << c.label;
  }
}

// Bytes 0 to 2 are the mantissa, low byte first, with the sign in the top bit of byte 2 and a
// hidden leading 1 in its place; byte 3 is the exponent plus 128. For 2.5, byte 2 is 0x20, so the
// mantissa is 0.5 + 0.125 = 0.625, and 0x82 means times 2^2. An exponent byte of 0 means zero
// whatever the mantissa holds, as the 12 34 56 row checks.
TEST_F(DropFileTest, MbfSingles) {
  struct Case {
    unsigned char bytes[4];
    double value;
  } const kCases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0},    {{0x00, 0x00, 0x80, 0x81}, -1.0},
      {{0x00, 0x00, 0x00, 0x00}, 0.0},    {{0x12, 0x34, 0x56, 0x00}, 0.0},
      {{0x00, 0x00, 0x00, 0x80}, 0.5},    {{0x00, 0x00, 0x20, 0x82}, 2.5},
      {{0x00, 0x00, 0x61, 0x8C}, 3600.0}, {{0x00, 0x00, 0x7F, 0x88}, 255.0},
  };
  for (const Case& c : kCases) {
    EXPECT_DOUBLE_EQ(qb::MbfSingleToDouble(c.bytes), c.value) << c.value;
  }
}

// A PCBoard 12 record with the speed text and three time values.
std::string Pcboard12(const char speed[2], const unsigned char times[3][4]) {
  // Starts from blanks at the full 128 bytes. Each replace below puts in as many bytes as it takes
  // out, which keeps the later offsets right.
  std::string rec(128, ' ');
  rec.replace(10, 2, speed, 2);
  // The name field is exactly 25 bytes: 2 + 1 + 5 + 17. The zero byte between the names must work
  // as a separator like a blank, and the blank inside "BE RT" must vanish, so the names come out
  // as AL and BERT.
  rec.replace(14, 25, std::string("AL") + std::string(1, '\0') + "BE RT" + std::string(17, '\0'));
  rec[57] = '0';
  // Three 4-byte values follow each other at offsets 72, 76 and 80. They are copied as raw bytes
  // because they hold zeros, which would end a C string early.
  for (int i = 0; i < 3; ++i)
    rec.replace(72 + 4 * i, 4, reinterpret_cast<const char*>(times[i]), 4);
  return rec;
}

TEST_F(DropFileTest, Pcboard12SpeedsNamesAndTime) {
  const unsigned char k3600[4] = {0x00, 0x00, 0x61, 0x8C};
  const unsigned char kZero[4] = {0, 0, 0, 0};
  const unsigned char k2_5[4] = {0x00, 0x00, 0x20, 0x82};
  // The same bytes as k3600 with the sign bit added to byte 2: 0x61 + 0x80 = 0xE1.
  const unsigned char kMinus3600[4] = {0x00, 0x00, 0xE1, 0x8C};
  const unsigned char kHuge[4] = {0xFF, 0xFF, 0x7F, 0xFF};
  struct Case {
    const char* speed;
    // Points to the first of the 4-byte rows, so the type does not carry the row count. Pcboard12
    // reads rows 0 to 2, so a table used here needs three.
    const unsigned char (*times)[4];
    std::uint32_t baud;
    bool local;
    int minutes;
  };
  // A C array cannot be initialised from another array, hence the copy byte by byte. 3600 seconds
  // in the first value and zeros in the others give 60 minutes.
  const unsigned char t60[3][4] = {{k3600[0], k3600[1], k3600[2], k3600[3]},
                                   {kZero[0], kZero[1], kZero[2], kZero[3]},
                                   {kZero[0], kZero[1], kZero[2], kZero[3]}};
  // A first value of 0 with 2.5 and 3600 behind it must give 0 minutes, not a negative count.
  const unsigned char tUsedUp[3][4] = {{kZero[0], kZero[1], kZero[2], kZero[3]},
                                       {k2_5[0], k2_5[1], k2_5[2], k2_5[3]},
                                       {k3600[0], k3600[1], k3600[2], k3600[3]}};
  const unsigned char tNegative[3][4] = {
      {kMinus3600[0], kMinus3600[1], kMinus3600[2], kMinus3600[3]},
      {kZero[0], kZero[1], kZero[2], kZero[3]},
      {kZero[0], kZero[1], kZero[2], kZero[3]}};
  // Two values far too large for the minutes must end at the cap of 255 and not wrap or overflow
  // in the conversion.
  const unsigned char tHuge[3][4] = {{kHuge[0], kHuge[1], kHuge[2], kHuge[3]},
                                     {kHuge[0], kHuge[1], kHuge[2], kHuge[3]},
                                     {kZero[0], kZero[1], kZero[2], kZero[3]}};
  // The speed is known by two characters, so "19" stands for 19200. Text that matches no speed,
  // such as "14" or two blanks, gives 300, and "L " gives 300 as well but marks the caller local.
  const Case kCases[] = {
      {"12", t60, 1200, false, 60},     {"24", t60, 2400, false, 60},
      {"48", t60, 4800, false, 60},     {"96", t60, 9600, false, 60},
      {"19", t60, 19200, false, 60},    {"14", t60, 300, false, 60},
      {"L ", t60, 300, true, 60},       {"  ", tUsedUp, 300, false, 0},
      {"  ", tNegative, 300, false, 0}, {"  ", tHuge, 300, false, 255},
  };
  for (const Case& c : kCases) {
    Put("PCBOARD.SYS", Pcboard12(c.speed, c.times));
    Session(4, "");
    door.caller.comPort = 3;  // the 12 layout has no port: the control file's stays
    // A non-zero start shows that the reader sets the security level to 0, while the port above is
    // left alone.
    door.caller.securityLevel = 9;
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.baudRate, c.baud) << c.speed;
    EXPECT_EQ(door.caller.localMode, c.local) << c.speed;
    EXPECT_EQ(door.caller.minutesAllowed, c.minutes) << c.speed;
    EXPECT_EQ(door.caller.comPort, 3);
    EXPECT_EQ(door.caller.securityLevel, 0);
    EXPECT_EQ(door.caller.graphicsLevel, qb::kGraphicsPlain);
    EXPECT_EQ(door.caller.userFirstName.view(), "AL");
    EXPECT_EQ(door.caller.userLastName.view(), "BERT");
  }
}

// A PCBoard 14/15 record.
std::string Pcboard15(char graphics, const std::string& connect, char port, unsigned char flags,
                      const std::string& first, const std::string& full) {
  std::string rec(128, ' ');
  rec[11] = graphics;
  rec.replace(13, 5, "9600 ");
  // The connect text must be exactly 5 characters, as in the cases below ("Local", "9600 ").
  // Another length would move the names, minutes, port and flags that follow.
  rec.replace(18, 5, connect);
  // Padding first and cutting after gives exactly 15 bytes for any input, the empty name included.
  // The full name is fitted to its 25 bytes the same way.
  rec.replace(25, 15, (first + std::string(15, ' ')).substr(0, 15));
  rec.replace(84, 25, (full + std::string(25, ' ')).substr(0, 25));
  // The minutes are a signed 16-bit number with the low byte first: 0xFFF6 is 65526, and 65526 -
  // 65536 = -10.
  rec[109] = static_cast<char>(0xF6);  // -10 minutes: time used up
  rec[110] = static_cast<char>(0xFF);
  rec[125] = port;
  rec[127] = static_cast<char>(flags);
  return rec;
}

// Each row bends one field of an otherwise ordinary record. "Local" in exactly this spelling
// forces speed and port to 0 although the record says 9600 and port 1; "local" does not. Port 0
// makes the caller local but keeps the speed. Flag bit 2 lifts the graphics to 5 for type 6, even
// over an 'N', and is ignored for type 10; 0xFD sets all the other bits and must change nothing.
TEST_F(DropFileTest, Pcboard15Fields) {
  struct Case {
    const char* label;
    std::uint8_t type;
    std::string rec;
    std::uint32_t baud;
    int port;
    bool local;
    int level;
    const char* first;
    const char* last;
  } const kCases[] = {
      {"Local connect", 10, Pcboard15('Y', "Local", '1', 0, "ANN", "ANN LEE"), 0, 0, true, 3, "ANN",
       "LEE"},
      {"local lower case", 10, Pcboard15('Y', "local", '1', 0, "ANN", "ANN LEE"), 9600, 1, false, 3,
       "ANN", "LEE"},
      {"port 0", 10, Pcboard15('N', "9600 ", '0', 0, "ANN", "ANN LEE"), 9600, 0, true, 1, "ANN",
       "LEE"},
      {"graphics 7", 10, Pcboard15('7', "9600 ", '1', 0, "ANN", "ANN LEE"), 9600, 1, false, 1,
       "ANN", "LEE"},
      {"other graphics keeps the level", 10, Pcboard15('X', "9600 ", '1', 0, "A", "A B"), 9600, 1,
       false, 4, "A", "B"},
      {"RIP bit as 15", 6, Pcboard15('N', "9600 ", '1', 2, "A", "A B"), 9600, 1, false, 5, "A",
       "B"},
      {"RIP bit as 14", 10, Pcboard15('N', "9600 ", '1', 2, "A", "A B"), 9600, 1, false, 1, "A",
       "B"},
      {"other bits", 6, Pcboard15('N', "9600 ", '1', 0xFD, "A", "A B"), 9600, 1, false, 1, "A",
       "B"},
      {"full name without blank", 10, Pcboard15('Y', "9600 ", '1', 0, "CHER", std::string(25, 'C')),
       9600, 1, false, 3, "CHER", "CCCCCCCCCCCCCCCCCCCCCCCCC"},
      {"blank first name keeps one blank", 10, Pcboard15('Y', "9600 ", '1', 0, "", ""), 9600, 1,
       false, 3, " ", ""},
  };
  for (const Case& c : kCases) {
    Put("PCBOARD.SYS", c.rec);
    Session(c.type, "");
    // None of the letters or flags tested gives 4, so a 4 afterwards proves that the reader left
    // the level alone, as it should for 'X'.
    door.caller.graphicsLevel = 4;
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.baudRate, c.baud) << c.label;
    EXPECT_EQ(door.caller.comPort, c.port) << c.label;
    EXPECT_EQ(door.caller.localMode, c.local) << c.label;
    EXPECT_EQ(door.caller.graphicsLevel, c.level) << c.label;
    EXPECT_EQ(door.caller.userFirstName.view(), c.first) << c.label;
    EXPECT_EQ(door.caller.userLastName.view(), c.last) << c.label;
    EXPECT_EQ(door.caller.minutesAllowed, -10)
        << c.label;  // negative stays; the time check ends it
    // No argument of Pcboard15 sets a level, yet each record must come out with 50.
    EXPECT_EQ(door.caller.securityLevel, 50) << c.label;
  }
}

// Seconds become whole minutes by cutting, not rounding: 2879.50 / 60 is 47.99 and gives 47, and
// 59.99 gives 0. A negative time is raised to 0 here, unlike in DOOR.SYS, where it stays negative.
// 70000 / 60 is 1166, which the limit brings down to 999.
TEST_F(DropFileTest, ChainTxtSeconds) {
  struct Case {
    const char* seconds;
    int minutes;
  } const kCases[] = {
      {"  2879.50", 47},
      {"3600", 60},
      {"59.99", 0},
      {"abc", 0},
      {"", 0},
      // Beyond 16 bits: a long time, cut to MAXTIME, not wrapped.
      {"70000", 999},
      {"-60", 0},
      {"  -2879.50", 0},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> lines(23, "0");
    lines[15] = c.seconds;
    Put("CHAIN.TXT", CrLf(lines));
    Session(5, "");
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.minutesAllowed, c.minutes) << c.seconds;
    EXPECT_TRUE(door.caller.localMode);
    EXPECT_EQ(door.caller.graphicsLevel, qb::kGraphicsPlain);
  }
}

// Covers flag words whose spelling or position decides the result. The lists stop after the last
// line that matters, and the lines left out read as empty.
TEST_F(DropFileTest, LineFlags) {
  struct Case {
    const char* label;
    std::uint8_t type;
    const char* file;
    std::vector<std::string> lines;
    // Takes no argument because it looks at the global door. It is only meaningful once
    // ReadDropFile has run for this row.
    std::function<bool()> holds;
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS gr is plain",
       11,
       "DOOR.SYS",
       {"COM2:", "", "", "", "2400", "", "", "", "",   "A B",
        "",      "", "", "", "",     "", "", "", "10", "gr"},
       [] {
         return door.caller.graphicsLevel == 1 && door.caller.comPort == 2 &&
                !door.caller.localMode;
       }},
      {"DOOR.SYS RIP",
       11,
       "DOOR.SYS",
       {"COM1:", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "RIP"},
       [] { return door.caller.graphicsLevel == 5; }},
      {"DOOR.SYS COM0 is local",
       11,
       "DOOR.SYS",
       {"COM0:"},
       [] {
         return door.caller.comPort == 0 && door.caller.localMode && door.caller.graphicsLevel == 1;
       }},
      {"DOOR.SYS COM10", 11, "DOOR.SYS", {"COM10:"}, [] { return door.caller.comPort == 10; }},
      {"SFDOORS speed 9600 port 0",
       12,
       "SFDOORS.DAT",
       {"", "A", "", "", "9600", "0"},
       [] { return door.caller.localMode && door.caller.baudRate == 9600; }},
      {"SFDOORS FALSE",
       12,
       "SFDOORS.DAT",
       {"", "A", "", "", "9600", "1", "", "", "", "False"},
       [] { return door.caller.graphicsLevel == 1 && !door.caller.localMode; }},
      {"INFO.BBS local flag",
       8,
       "INFO.BBS",
       {"A", "0", "0", "0", "True", "", "", "true"},
       [] { return door.caller.localMode && door.caller.graphicsLevel == 1; }},
      {"INFO.BBS long name",
       8,
       "INFO.BBS",
       {"ABCDEFGHIJ KLMNOPQRSTUVWXYZ0123456789"},
       [] {
         // The whole name line is cut to 25 characters before it is split: 10 for the first name,
         // 1 blank, and 14 left for the last name, which therefore ends at X.
         return door.caller.userFirstName == std::string_view("ABCDEFGHIJ") &&
                door.caller.userLastName == std::string_view("KLMNOPQRSTUVWX");
       }},
      {"CHAIN.TXT remote",
       5,
       "CHAIN.TXT",
       {"", "A", "", "", "", "", "", "", "", "", "", "", "", "0", "1"},
       [] { return !door.caller.localMode && door.caller.graphicsLevel == 1; }},
      {"JUMPER ANSI",
       13,
       "JUMPER.DAT",
       {"", "", "", "", "A", "B", "", "", "1", "2400", "", "", "", "", "FALSE", "TRUE"},
       [] { return door.caller.graphicsLevel == 3 && !door.caller.localMode; }},
      {"JUMPER true is no word",
       13,
       "JUMPER.DAT",
       {"", "", "", "", "A", "B", "", "", "1", "2400", "", "", "", "", "true", "FALSE"},
       [] { return door.caller.graphicsLevel == 1; }},
      {"JUMPER speed 0",
       13,
       "JUMPER.DAT",
       {"", "", "", "", "A", "B", "", "", "1", "0"},
       [] { return door.caller.localMode; }},
      {"TRIBBS lock 0",
       14,
       "TRIBBS.SYS",
       {"", "A B", "", "", "", "y", "5", "", "", "", "3", "1", "2400", "0"},
       [] {
         return door.caller.localMode && door.caller.baudRate == 0 &&
                door.caller.graphicsLevel == 1 && door.caller.nodeNumber == 3;
       }},
  };
  for (const Case& c : cases) {
    Put(c.file, CrLf(c.lines));
    Session(c.type, "");
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_TRUE(c.holds()) << c.label;
  }
}

// DOOR32.SYS of these first two lines and this emulation, node line 11.
std::string Door32(const std::string& comm, const std::string& handle, const std::string& emulation,
                   const std::string& node = "3") {
  return CrLf(
      {comm, handle, "19200", "Some BBS", "1", "Ann Lee", "annie", "10", "60", emulation, node});
}

TEST_F(DropFileTest, Door32Lines) {
  struct Case {
    const char* label;
    std::string file;
    qb::CallerLine line;
    // -1 stands for no socket; the serial and local rows must leave it so.
    int socket;
    int com_port;
    bool local;
    int graphics;
    int node;
  } const kCases[] = {
      {"local", Door32("0", "5", "1"), qb::CallerLine::kSerial, -1, 9, true, 3, 3},
      {"serial COM2", Door32("1", "2", "1"), qb::CallerLine::kSerial, -1, 2, false, 3, 3},
      {"serial port 0 is local", Door32("1", "0", "1"), qb::CallerLine::kSerial, -1, 0, true, 3, 3},
      {"telnet descriptor 5", Door32("2", "5", "1"), qb::CallerLine::kSocket, 5, 0, false, 3, 3},
      {"telnet descriptor garbage", Door32("2", "x5", "1"), qb::CallerLine::kSocket, 0, 0, false, 3,
       3},
      {"unknown comm type is local", Door32("7", "5", "1"), qb::CallerLine::kSerial, -1, 9, true, 3,
       3},
      {"comm type garbage is local", Door32("telnet", "5", "1"), qb::CallerLine::kSerial, -1, 9,
       true, 3, 3},
      {"ASCII", Door32("1", "1", "0"), qb::CallerLine::kSerial, -1, 1, false, 1, 3},
      {"AVATAR as ANSI", Door32("1", "1", "2"), qb::CallerLine::kSerial, -1, 1, false, 3, 3},
      {"RIP", Door32("1", "1", "3"), qb::CallerLine::kSerial, -1, 1, false, 5, 3},
      {"MaxGfx as ANSI", Door32("1", "1", "4"), qb::CallerLine::kSerial, -1, 1, false, 3, 3},
      {"other emulation plain", Door32("1", "1", "9"), qb::CallerLine::kSerial, -1, 1, false, 1, 3},
      {"node 0 keeps the node", Door32("1", "1", "1", "0"), qb::CallerLine::kSerial, -1, 1, false,
       3, 8},
      {"node 300 keeps its low bits", Door32("1", "1", "1", "300"), qb::CallerLine::kSerial, -1, 1,
       false, 3, 44},
      {"short file", CrLf({"2", "6"}), qb::CallerLine::kSocket, 6, 0, false, 1, 8},
  };
  for (const Case& c : kCases) {
    Put("door32.sys", c.file);
    Session(15, "", 8);
    door.caller.comPort = 9;  // from the control file: a local caller keeps it
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.line, c.line) << c.label;
    EXPECT_EQ(door.caller.socketHandle, c.socket) << c.label;
    EXPECT_EQ(door.caller.comPort, c.com_port) << c.label;
    EXPECT_EQ(door.caller.localMode, c.local) << c.label;
    EXPECT_EQ(door.caller.graphicsLevel, c.graphics) << c.label;
    EXPECT_EQ(door.caller.nodeNumber, c.node) << c.label;
  }
  // The real name, upper-cased and split; the alias only without one.
  Put("door32.sys", Door32("2", "5", "1"));
  Session(15, "");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.userFirstName.view(), "ANN");
  EXPECT_EQ(door.caller.userLastName.view(), "LEE");
  EXPECT_EQ(door.caller.securityLevel, 10);
  EXPECT_EQ(door.caller.minutesAllowed, 60);
  EXPECT_EQ(door.caller.baudRate, 19200u);
}

// The limit only lowers: 300 minutes under a MAXTIME of 60 gives 60, under 999 it stays 300, and
// -5 is not raised. The result must also fit a signed 16-bit field, so 40000 ends at 32767 and
// -40000 at -32768 instead of wrapping.
TEST_F(DropFileTest, MaxTimeCapsTheAllowance) {
  struct Case {
    const char* minutes;
    std::uint16_t max_time;
    int allowed;
  } const kCases[] = {
      {"300", 60, 60},
      {"300", 999, 300},
      {"300", 0, 0},
      {"-5", 60, -5},
      // A BBS's "unlimited": cut to MAXTIME before the 16-bit field could
      // wrap it round to a negative count.
      {"32767", 999, 999},
      {"32768", 999, 999},
      {"65535", 999, 999},
      {"99999", 999, 999},
      // A MAXTIME beyond the field: what the field holds.
      {"40000", 65535, 32767},
      {"-40000", 60, -32768},
  };
  for (const Case& c : kCases) {
    Put("DOOR.SYS", CrLf({"COM1:", "", "", "", "2400", "", "", "", "", "A B", "", "", "", "", "",
                          "", "", "", c.minutes}));
    Session(11, "");
    // Has to follow Session, which puts the default limit back.
    door.config.maxTime = c.max_time;
    door.caller = qb::ReadDropFile(door.caller);
    EXPECT_EQ(door.caller.minutesAllowed, c.allowed) << c.minutes << " " << c.max_time;
  }
}

TEST_F(DropFileTest, NamesCutTo30AndUpperCased) {
  const std::string first(40, 'f'), last(40, 'l');
  // JUMPER.DAT has the first and last name on lines of their own, so each is cut without any
  // splitting.
  Put("JUMPER.DAT", CrLf({"", "", "", "", first, last}));
  Session(13, "");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.userFirstName.view(), std::string(30, 'F'));
  EXPECT_EQ(door.caller.userLastName.view(), std::string(30, 'L'));

  // Here both names share one line of 81 characters. The split has to come before the cut to 30,
  // otherwise the last name would be lost.
  Put("DOOR.SYS", CrLf({"COM1:", "", "", "", "", "", "", "", "", first + " " + last}));
  Session(11, "");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.userFirstName.view(), std::string(30, 'F'));
  EXPECT_EQ(door.caller.userLastName.view(), std::string(30, 'L'));
}

// The first blank ends the first name, and all later blanks are dropped: "JOHN VAN DYKE" gives
// JOHN and VANDYKE. A leading blank therefore means an empty first name, and a name without a
// blank leaves the last name empty.
TEST_F(DropFileTest, SplitName) {
  struct Case {
    const char* name;
    const char* first;
    const char* last;
  } const kCases[] = {
      {"JOHN VAN DYKE", "JOHN", "VANDYKE"},
      {"CHER", "CHER", ""},
      {" LEE", "", "LEE"},
      {"A  B C ", "A", "BC"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    qb::Text<30> first, last;
    qb::SplitName(c.name, &first, &last);
    EXPECT_EQ(first.view(), c.first) << c.name;
    EXPECT_EQ(last.view(), c.last) << c.name;
  }
}

// Short, empty, over-long and binary files read as empty and 0 and never hang.
TEST_F(DropFileTest, BrokenFilesReadWithoutHarm) {
  struct Kind {
    std::uint8_t type;
    const char* file;
  } const kKinds[] = {
      {7, "DORINFO1.DEF"}, {4, "PCBOARD.SYS"}, {6, "PCBOARD.SYS"},  {8, "INFO.BBS"},
      {5, "CHAIN.TXT"},    {11, "DOOR.SYS"},   {12, "SFDOORS.DAT"}, {13, "JUMPER.DAT"},
      {14, "TRIBBS.SYS"},  {15, "DOOR32.SYS"},
  };
  std::string binary;
  // 37 is odd, so i * 37 runs through all 256 byte values before it repeats. The 4096 bytes hold
  // each value 16 times, line ends, zero bytes and the DOS end-of-file mark among them.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  std::string no_line_ends(100000, 'x');
  const std::string kContents[] = {
      "", "\r\n", binary, no_line_ends, std::string(5000, '\n'), std::string("COM1:\x1A") + "junk"};
  for (const Kind& k : kKinds) {
    for (const std::string& content : kContents) {
      Put(k.file, content);
      Session(k.type, "");
      door.caller = qb::ReadDropFile(door.caller);
      // Such content has no meaningful name to compare with, so only the field limit is checked.
      // Coming back from the read at all is the other half of the test.
      EXPECT_LE(door.caller.userFirstName.size(), 30u) << k.file;
      EXPECT_LE(door.caller.userLastName.size(), 30u) << k.file;
    }
  }
  // Random files of digits, letters, blanks, line ends and control bytes.
  std::mt19937 random(1994);
  static constexpr char kChars[] = "0123456789 ABCYNTRUEFALSE.:-\r\n\r\n\t\x1A\x00\xFF";
  // The length is given because the list contains a zero byte: built from the pointer alone, the
  // string would stop there and lose both the zero and the 0xFF. The final - 1 drops the literal's
  // own terminator.
  const std::string kAlphabet(kChars, sizeof kChars - 1);
  for (int round = 0; round < 50; ++round) {
    for (const Kind& k : kKinds) {
      std::string content(random() % 400, ' ');
      for (char& ch : content) ch = kAlphabet[random() % kAlphabet.size()];
      Put(k.file, content);
      Session(k.type, "");
      door.caller = qb::ReadDropFile(door.caller);
      EXPECT_LE(door.caller.userFirstName.size(), 30u) << k.file;
      // 999 is the limit of a fresh session. There is no lower bound to check, since some readers
      // keep negative minutes.
      EXPECT_LE(door.caller.minutesAllowed, 999) << k.file;
    }
  }
  // An empty DOOR.SYS and an empty PCBOARD.SYS in the 14/15 layout run local.
  Put("DOOR.SYS", "");
  Session(11, "");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_TRUE(door.caller.localMode);
  EXPECT_TRUE(door.caller.userFirstName.empty());
  EXPECT_EQ(door.caller.minutesAllowed, 0);
  Put("PCBOARD.SYS", "");
  Session(6, "");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_TRUE(door.caller.localMode);
  // The speed is 0 as well, since nothing of the record could be read.
  EXPECT_EQ(door.caller.baudRate, 0u);
}

TEST_F(DropFileTest, ShortPcboardSysReadsAsZeroFilled) {
  std::string rec = Pcboard15('Y', "9600 ", '1', 2, "ANN", "ANN LEE");
  Put("PCBOARD.SYS", rec.substr(0, 100));  // ends inside the full name
  Session(6, "");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.userFirstName.view(), "ANN");
  EXPECT_EQ(door.caller.userLastName.view(), "LEE");
  // The full record holds -10 at offset 109. The file stops at 100, so those bytes count as zero.
  EXPECT_EQ(door.caller.minutesAllowed, 0);
  EXPECT_EQ(door.caller.comPort, 0);  // the port digit is past the end
  EXPECT_TRUE(door.caller.localMode);
  EXPECT_EQ(door.caller.graphicsLevel, qb::kGraphicsAnsi);  // no RIP bit either
}

// The file is stored in lower case and must be found through a DOS path in upper case, and then
// through the full path of the same directory. Session clears the port in between, so the second 3
// has been read anew.
TEST_F(DropFileTest, DropFileDirectoryAndLetterCase) {
  Put("drop/door.sys", CrLf({"COM3:"}));
  Session(11, "DROP\\");
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.comPort, 3);
  Session(11, DosDir(dir_ + "/drop"));
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.comPort, 3);
}

// Type 0 works without a drop file: the test puts none, and the caller gets fixed names, 120
// minutes and ANSI graphics. The preset 7 shows that the security level is not touched.
TEST_F(DropFileTest, MaintenanceRunAsksNothing) {
  Session(0, "");
  door.caller.securityLevel = 7;
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.userFirstName.view(), "SYSTEM");
  EXPECT_EQ(door.caller.userLastName.view(), "MAINTENANCE");
  EXPECT_TRUE(door.caller.localMode);
  EXPECT_EQ(door.caller.minutesAllowed, 120);
  EXPECT_EQ(door.caller.graphicsLevel, qb::kGraphicsAnsi);
  EXPECT_EQ(door.caller.securityLevel, 7);
}

struct MissingCase {
  const char* name;  // the BBSTYPE word of the type
  std::uint8_t type;
  std::uint8_t node;
  const char* notice;  // regex, before the error
  const char* error;   // regex of the error text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MissingCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* out) {
  *out << "BBSTYPE " << c.name << ", node " << int{c.node};
}

class DropFileDeathTest : public door_test::StartupTest,
                          public testing::WithParamInterface<MissingCase> {
 protected:
  void SetUp() override {
    // In this style the child process starts the test program again and runs the one test from its
    // beginning, rather than going on from a fork. The flag must be set before EXPECT_EXIT starts
    // the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartupTest::SetUp();
  }
};

// A missing file ends the program inside ReadDropFile, so the read has to run in a child process.
// The expected exit code is 0 even though an error is shown.
TEST_P(DropFileDeathTest, MissingFileEndsWithItsText) {
  const MissingCase& c = GetParam();
  door.config.dropFileType = c.type;
  door.caller.nodeNumber = c.node;
  auto read = [] {
    // Registered before the read, because the read does not return. The step writes the screen to
    // stderr on the way out, and stderr is the only output EXPECT_EXIT can match.
    platform::AddExitStep(door_test::DumpScreenToStderr);
    door.caller = qb::ReadDropFile(door.caller);
  };
  EXPECT_EXIT(read(), testing::ExitedWithCode(0),
              door_test::ShowsAndRings(std::string(c.notice) + "ERROR: " + c.error + "\n", 4));
}

// QUICK and DORINFO1 both use node 10 to show that the message names the file really looked for:
// DORINFOA.DEF for one, DORINFO1.DEF for the other. The texts are regular expressions, so each
// literal dot needs its backslashes.
INSTANTIATE_TEST_SUITE_P(
    EveryReader, DropFileDeathTest,
    testing::Values(
        MissingCase{"QUICK", 3, 10, "", "Can't open DORINFOA\\.DEF"},
        MissingCase{"DORINFO1", 9, 10, "", "Can't open DORINFO1\\.DEF"},
        MissingCase{"PCBOARD12", 4, 1, "", "Can't read system file PCBOARD\\.SYS"},
        MissingCase{"PCBOARD14", 10, 1, "", "\\.\\.\\. Unable to open pcboard\\.sys file\\.\\.\\."},
        MissingCase{"PHOENIX", 8, 1, "Opening file \"info\\.bbs\"\n",
                    "Error in opening \"info\\.bbs\""},
        MissingCase{"WWIV", 5, 1, "Opening file \"Chain\\.txt\"\n",
                    "Error in opening \"Chain\\.txt\""},
        MissingCase{"DOORSYS", 11, 1, "Opening \"DOOR\\.SYS\"\\.\n", "Cannot load DOOR\\.SYS"},
        MissingCase{"SPITFIRE", 12, 1, "Opening \"SFDOORS\\.DAT\"\\.\n",
                    "Cannot load SFDOORS\\.DAT"},
        MissingCase{"2AM", 13, 1, "Opening JUMPER\\.DAT\n", "Cannot open JUMPER\\.DAT"},
        MissingCase{"TRIBBS", 14, 1, "Opening TRIBBS\\.SYS\n", "Cannot open TRIBBS\\.SYS"},
        MissingCase{"DOOR32", 15, 1, "Opening \"DOOR32\\.SYS\"\\.\n", "Cannot load DOOR32\\.SYS"}),
    [](const testing::TestParamInfo<MissingCase>& param_info) {
      // The word becomes part of the test name, so it must be unique in the list and made of
      // letters, digits or underscores only.
      return std::string(param_info.param.name);
    });

}  // namespace
