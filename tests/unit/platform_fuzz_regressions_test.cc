// Inputs the fuzz targets found to break the platform's readers, kept as
// plain unit tests so that the fault cannot come back unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/key_decoder.h"

namespace {

std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// A zero byte from the terminal (Ctrl-@, Ctrl-Space) used to come out as a
// lone 0, which a key reader takes for the first half of an extended key:
// the next key typed then vanished as its scan code. It is the PC's
// extended key 3, whole, in every position a byte can arrive in.
TEST(KeyDecoderFuzzRegression, ZeroByteIsAWholeExtendedKey) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {std::string(1, '\0'), Ext(3)},
      {std::string("\0a", 2), Ext(3) + "a"},
      {std::string("\0\0", 2), Ext(3) + Ext(3)},
      {std::string("\x1b\0", 2), "\x1b" + Ext(3)},  // cuts a lone ESC short
      {std::string("\x1b[1\0x", 5), Ext(3) + "x"},  // drops an unfinished sequence
      {std::string("\x1b[A\0", 4), Ext(72) + Ext(3)},
  };
  for (const Case& c : cases) {
    platform::KeyDecoder whole;
    std::string out;
    whole.Feed(c.bytes, out);
    whole.Timeout(out);
    EXPECT_EQ(out, c.keys) << testing::PrintToString(c.bytes);

    platform::KeyDecoder split;
    std::string out2;
    for (char b : c.bytes) split.Feed(std::string_view(&b, 1), out2);
    split.Timeout(out2);
    EXPECT_EQ(out2, c.keys) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
