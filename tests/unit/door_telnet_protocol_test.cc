// The telnet decoder: data bytes, answers to option requests and the window
// size, whole and split at every point across reads.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "door/telnet/telnet_protocol.h"

namespace {

using namespace qb::telnet;
using qb::TelnetProtocol;

// Bytes given as numbers, so that 255 and the commands read as themselves.
std::string B(std::initializer_list<int> bytes) {
  // The bytes are appended one at a time, so a 0 stays in the string instead of ending it, and the
  // cast turns 255 into the single byte 0xFF.
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// What one run of the decoder leaves behind: data and replies gather over all pieces, while window
// is read once after the last of them.
struct Result {
  std::string data, replies;
  qb::WindowSize window;
};

// Feeds the pieces in turn to one decoder.
Result Feed(const std::vector<std::string>& pieces, bool start = false) {
  // One decoder takes all the pieces, so a sequence begun in one piece can end in the next. What
  // Start returns is discarded here, so replies holds only what the input itself called forth.
  TelnetProtocol telnet;
  if (start) telnet.Start();
  Result r;
  for (const std::string& piece : pieces) telnet.Receive(piece, r.data, r.replies);
  r.window = telnet.window();
  return r;
}

// One row of the table, run both whole and split. Columns and rows left at 0 mean that no window
// size may have been taken from the input.
struct Case {
  const char* name;
  bool start;  // the door's offers went out first
  std::string input, data, replies;
  int columns = 0, rows = 0;
};

const std::vector<Case>& Cases() {
  // Built on the first call and shared by both table tests. In a window size each dimension is two
  // bytes, high byte first, counted after IAC IAC has become one 255: 1, 255, 255, 0, 50 gives 1 *
  // 256 + 255 = 511 columns and 50 rows.
  static const std::vector<Case> cases = {
      {"iac iac is 255", false, "a" + B({kIac, kIac}) + "b", "a" + B({255}) + "b", ""},
      {"naws skipped and read", false, "x" + B({kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe}) + "y",
       "xy", "", 80, 24},
      {"naws with iac iac inside", false,
       B({kIac, kSb, kNaws, 1, kIac, kIac, 0, 50, kIac, kSe}) + "z", "z", "", 511, 50},
      {"naws of the wrong length ignored", false, B({kIac, kSb, kNaws, 0, 80, 0, kIac, kSe}) + "z",
       "z", ""},
      {"long subnegotiation skipped", false,
       B({kIac, kSb, kTerminalType, 0}) + std::string(100, 'X') + B({kIac, kSe}) + "z", "z", ""},
      {"cr nul is one cr", false, "a" + B({'\r', 0}) + "b", "a\rb", ""},
      {"cr lf is one cr", false, "a\r\nb", "a\rb", ""},
      {"lone cr", false, "a\rb", "a\rb", ""},
      {"cr cr lf", false, "\r\r\n", "\r\r", ""},
      {"cr at the end", false, "ab\r", "ab\r", ""},
      {"lf alone stays", false, "a\nb", "a\nb", ""},
      {"lone nul dropped", false, "a" + B({0}) + "b", "ab", ""},
      {"cr, a command, then lf", false, "\r" + B({kIac, kNop}) + "\n", "\r", ""},
      {"do echo answered once", false, B({kIac, kDo, kEcho, kIac, kDo, kEcho}), "",
       B({kIac, kWill, kEcho})},
      {"will echo refused", false, B({kIac, kWill, kEcho}), "", B({kIac, kDont, kEcho})},
      {"unknown options refused", false, B({kIac, kDo, kTerminalType, kIac, kWill, kLinemode}), "",
       B({kIac, kWont, kTerminalType, kIac, kDont, kLinemode})},
      {"dont and wont of an option that is off: no answer", false,
       B({kIac, kDont, kTerminalType, kIac, kWont, kLinemode, kIac, kDont, kEcho}), "", ""},
      {"binary both ways, then off", false,
       B({kIac, kDo, kBinary, kIac, kWill, kBinary, 0, kIac, kDont, kBinary, kIac, kWont, kBinary,
          0}),
       B({0}),
       B({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWont, kBinary, kIac, kDont, kBinary})},
      {"client's sga accepted", false, B({kIac, kWill, kSuppressGoAhead}), "",
       B({kIac, kDo, kSuppressGoAhead})},
      {"answers to the door's offers are not answered", true,
       B({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead, kIac, kWill, kNaws}), "", ""},
      {"offers refused: no answer", true, B({kIac, kDont, kEcho, kIac, kWont, kNaws}), "", ""},
      {"echo turned off after it was on", true, B({kIac, kDo, kEcho, kIac, kDont, kEcho}), "",
       B({kIac, kWont, kEcho})},
      {"garbage commands skipped", false,
       "a" + B({kIac, 16, kIac, 0, kIac, kSe, kIac, kNop, kIac, 249}) + "b", "ab", ""},
      {"erase char is backspace", false, "ab" + B({kIac, kEraseChar}), "ab\b", ""},
      {"command inside a subnegotiation ends it", false,
       B({kIac, kSb, kNaws, 0, kIac, kWill, kEcho}) + "q", "q", B({kIac, kDont, kEcho})},
  };
  return cases;
}

TEST(TelnetProtocolTest, CasesWhole) {
  for (const Case& c : Cases()) {
    // Names the row in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    Result r = Feed({c.input}, c.start);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.replies, c.replies);
    EXPECT_EQ(r.window.columns, c.columns);
    EXPECT_EQ(r.window.rows, c.rows);
  }
}

// Every sequence may be split anywhere: in two at each point, and byte by byte.
TEST(TelnetProtocolTest, CasesSplitAtEveryPoint) {
  for (const Case& c : Cases()) {
    // Starting at 1 and stopping before the size keeps both pieces non-empty, so an input of n
    // bytes gives n - 1 splits, each fed to a fresh decoder.
    for (std::size_t at = 1; at < c.input.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(at));
      Result r = Feed({c.input.substr(0, at), c.input.substr(at)}, c.start);
      EXPECT_EQ(r.data, c.data);
      EXPECT_EQ(r.replies, c.replies);
      EXPECT_EQ(r.window.columns, c.columns);
    }
    // Here each byte is a read of its own, so the decoder has to carry its state across all the
    // boundaries of a sequence in one run, not just one of them.
    std::vector<std::string> bytes;
    for (char ch : c.input) bytes.emplace_back(1, ch);
    SCOPED_TRACE(std::string(c.name) + " byte by byte");
    Result r = Feed(bytes, c.start);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.replies, c.replies);
  }
}

// An Enter is handed on when its CR arrives; the NUL or LF of the next read
// is dropped then, and the key after it kept.
TEST(TelnetProtocolTest, EnterDoesNotWaitForTheNextRead) {
  for (char second : {'\0', '\n'}) {
    TelnetProtocol telnet;
    std::string data, replies;
    telnet.Receive("hi\r", data, replies);
    EXPECT_EQ(data, "hi\r");
    // Built by count because a NUL would end a C string. Receive appends to data, so the text of
    // the first read is still in front of the x.
    telnet.Receive(std::string(1, second) + "x", data, replies);
    EXPECT_EQ(data, "hi\rx");
  }
}

TEST(TelnetProtocolTest, StartOffersEchoAndSgaAndAsksNawsOnce) {
  TelnetProtocol telnet;
  EXPECT_EQ(telnet.Start(),
            B({kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead, kIac, kDo, kNaws}));
  // A second Start offers nothing, as the requests are already out.
  EXPECT_EQ(telnet.Start(), "");
  EXPECT_FALSE(telnet.LocalEnabled(kEcho));  // offered, not yet agreed
  std::string data, replies;
  // These three answer the offers made by Start: ECHO is agreed to, SGA refused, NAWS agreed to.
  // Each settles a pending offer, so none may be answered in turn.
  telnet.Receive(B({kIac, kDo, kEcho, kIac, kDont, kSuppressGoAhead, kIac, kWill, kNaws}), data,
                 replies);
  EXPECT_TRUE(telnet.LocalEnabled(kEcho));
  EXPECT_FALSE(telnet.LocalEnabled(kSuppressGoAhead));
  EXPECT_TRUE(telnet.RemoteEnabled(kNaws));
  EXPECT_EQ(replies, "");
}

// Two decoders talking to each other settle after one exchange, whatever
// either asks: nothing answers an answer.
TEST(TelnetProtocolTest, TwoEndsDoNotLoop) {
  TelnetProtocol a, b;
  // The BINARY and terminal type requests are added by hand, so a has no record of them and takes
  // b's agreement to BINARY as new requests. That makes the longest path: b agrees in round 1, a
  // answers in round 2, and in round 3 b finds BINARY already on and stays silent.
  std::string to_b =
      a.Start() + B({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kDo, kTerminalType});
  std::string to_a = b.Start();
  int rounds = 0;
  // The bound of 10 turns an endless exchange into a failed check instead of a hanging test.
  while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
    std::string data, from_a, from_b;
    // Both ends read before either message is replaced, as if the two had crossed on the line.
    a.Receive(to_a, data, from_a);
    b.Receive(to_b, data, from_b);
    EXPECT_EQ(data, "");
    to_a = from_b;
    to_b = from_a;
    ++rounds;
  }
  EXPECT_LE(rounds, 3);
  EXPECT_TRUE(a.LocalEnabled(kBinary));
  EXPECT_TRUE(b.LocalEnabled(kBinary));
}

TEST(TelnetProtocolTest, EncodeDoublesIacOnly) {
  std::string out;
  TelnetProtocol::Encode("a" + B({255, 0, 13}) + "b", out);
  EXPECT_EQ(out, "a" + B({255, 255, 0, 13}) + "b");
  // EncodeByte appends as well, so the new pair follows the earlier output and is checked at its
  // end.
  TelnetProtocol::EncodeByte(255, out);
  EXPECT_EQ(out.substr(out.size() - 2), B({255, 255}));
  // Decoding what was encoded gives the data back.
  std::string data, replies;
  TelnetProtocol telnet;
  telnet.Receive(out, data, replies);
  // The 0 is absent because a decoder without BINARY drops a NUL standing alone. The 13 is
  // followed by b, so it stays a plain CR, and each doubled 255 is one again.
  EXPECT_EQ(data, "a" + B({255, 13}) + "b" + B({255}));
}

}  // namespace
