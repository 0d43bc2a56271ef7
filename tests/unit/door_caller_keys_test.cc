// The caller's key decoder: what a remote terminal's bytes become as keys of
// the door, fed whole and a byte at a time, and the lone ESC against the
// clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/caller_keys.h"

namespace {

using qb::CallerKeys;

// Bytes arriving at a time (ms); then a poll at the last time + after_ms.
struct Burst {
  // May hold NUL bytes, but a plain literal would end at the first one, so the rows with a NUL
  // give the length explicitly.
  std::string bytes;
  std::int64_t at_ms;
};
struct Case {
  const char* label;
  std::vector<Burst> bursts;
  // Counted from the last burst; a lone ESC comes out only once this reaches kEscapeWaitMs.
  std::int64_t after_ms;
  std::string keys;
};

// Takes the keys that are ready, in order; bytes held as a possible sequence stay in the decoder.
std::string Keys(CallerKeys& decoder) {
  std::string keys;
  while (decoder.Ready()) keys += decoder.Take();
  return keys;
}

// With byte_by_byte the decoder is also polled after each byte, at that byte's own time. Such a
// poll must neither release a held ESC nor break up a sequence.
std::string Decode(const Case& c, bool byte_by_byte) {
  CallerKeys decoder;
  std::string keys;
  std::int64_t last = 0;
  for (const Burst& b : c.bursts) {
    for (std::size_t i = 0; i < b.bytes.size(); ++i) {
      decoder.Feed(b.bytes[i], b.at_ms);
      if (byte_by_byte) decoder.Poll(b.at_ms);
    }
    decoder.Poll(b.at_ms);
    // Keys are drained after each burst, so a CR may already be taken when its NUL arrives in the
    // next one; the decoder still has to swallow that NUL.
    keys += Keys(decoder);
    last = b.at_ms;
  }
  decoder.Poll(last + c.after_ms);
  return keys + Keys(decoder);
}

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

TEST(CallerKeysTest, Table) {
  // An ESC can be a key or the start of a sequence. ESC and x come out at once as two keys, ESC [
  // A gives none, and an ESC with nothing after it is settled by the clock.
  const Case kCases[] = {
      {"plain text and CP437 bytes pass",
       {{"ab 1~" + Bytes({0x82, 0xFF}), 0}},
       0,
       "ab 1~" + Bytes({0x82, 0xFF})},
      {"DEL is Backspace", {{"ab\x7f", 0}}, 0, "ab\b"},
      {"Backspace stays", {{"a\b", 0}}, 0, "a\b"},
      {"cursor keys dropped", {{"a\x1b[A\x1b[B\x1b[C\x1b[Db", 0}}, 0, "ab"},
      {"application cursor keys dropped", {{"\x1bOA\x1bOD", 0}}, 0, ""},
      {"SS3 function keys dropped", {{"\x1bOP\x1bOS", 0}}, 0, ""},
      {"VT220 keys dropped", {{"\x1b[3~\x1b[5~\x1b[15~\x1b[24~x", 0}}, 0, "x"},
      {"modified arrows dropped", {{"\x1b[1;5C\x1b[1;2A", 0}}, 0, ""},
      {"unknown sequence dropped whole", {{"\x1b[99;99z!", 0}}, 0, "!"},
      {"cursor report dropped", {{"\x1b[12;40R", 0}}, 0, ""},
      {"linux console F1", {{"\x1b[[A", 0}}, 0, ""},
      {"CR NUL is one Enter", {{std::string("a\r\0b", 4), 0}}, 0, "a\rb"},
      {"CR LF is one Enter", {{"a\r\nb", 0}}, 0, "a\rb"},
      {"CR NUL split across reads", {{"a\r", 0}, {std::string(1, '\0') + "b", 5}}, 0, "a\rb"},
      {"CR CR is two Enters", {{"\r\r", 0}}, 0, "\r\r"},
      {"lone LF is Enter", {{"a\nb", 0}}, 0, "a\rb"},
      {"NUL alone is nothing", {{std::string("\0x\0", 3), 0}}, 0, "x"},
      {"lone ESC waits", {{"\x1b", 0}}, CallerKeys::kEscapeWaitMs - 1, ""},
      {"lone ESC after the wait", {{"\x1b", 0}}, CallerKeys::kEscapeWaitMs, "\x1b"},
      {"ESC then a letter", {{"\x1bx", 0}}, 0, "\x1bx"},
      {"ESC ESC", {{"\x1b\x1b", 0}}, CallerKeys::kEscapeWaitMs, "\x1b\x1b"},
      {"ESC then Ctrl-A", {{"\x1b\x01", 0}}, 0, "\x1b\x01"},
      {"sequence across a short pause", {{"\x1b[", 0}, {"A", 20}}, 100, ""},
      {"sequence cut by a long pause dropped", {{"a\x1b[1", 0}}, 100, "a"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c, false), c.keys) << c.label;
    EXPECT_EQ(Decode(c, true), c.keys) << c.label << ", a byte at a time";
  }
}

TEST(CallerKeysTest, HoldsNothingOnceTaken) {
  CallerKeys decoder;
  EXPECT_FALSE(decoder.Ready());
  // Taking from an empty decoder gives NUL, so Ready has to be asked first.
  EXPECT_EQ(decoder.Take(), '\0');
  decoder.Feed('\x1b', 1000);
  EXPECT_TRUE(decoder.Holding());
  EXPECT_FALSE(decoder.Ready());
  // The wait counts from this byte: the poll below is already 55 ms after the ESC.
  decoder.Feed('[', 1010);
  decoder.Poll(1055);  // 45 ms after the last byte: still a sequence
  EXPECT_TRUE(decoder.Holding());
  // Completes ESC [ C, a cursor key, which is dropped whole.
  decoder.Feed('C', 1056);
  EXPECT_FALSE(decoder.Holding());
  EXPECT_FALSE(decoder.Ready());
  // Leaves a key ready but not taken, which Reset must discard.
  decoder.Feed('x', 1057);
  decoder.Reset();
  EXPECT_FALSE(decoder.Ready());
}

}  // namespace
