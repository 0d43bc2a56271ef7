// The one whole-number reader: each option of a form, alone, and the ends of
// the 64-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "common/whole_number.h"

namespace qb {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

constexpr NumberForm kPlain{};
constexpr NumberForm kSigned{.sign = true};
// Only spaces count as leading blanks: a tab is refused, and so is a minus after the blanks,
// because this form leaves the sign off.
constexpr NumberForm kBlanks{.leading_blanks = true};
constexpr NumberForm kHex{.base = 16};
// The limit counts digits as written, leading zeros included: "007" reads as 7, but "0007" is
// refused although its value is the same.
constexpr NumberForm kThreeDigits{.max_digits = 3};
// Both bounds belong to the range, so -5 and 5 pass while -6 and 6 are refused.
constexpr NumberForm kSmall{.sign = true, .low = -5, .high = 5};

TEST(ParseWholeNumber, EachOptionTakesItsFormsAlone) {
  struct Case {
    const char* text;
    const NumberForm* form;
    // An empty optional means refused, which keeps a refusal apart from a real zero such as "-0".
    std::optional<std::int64_t> value;
  };
  // The last rows sit on the edges of 64 bits. 9223372036854775808 is one above the maximum, yet
  // with a minus it is exactly the minimum. 18446744073709551616 is 2 to the 64th, which
  // arithmetic that wraps around would take for 0.
  const Case kCases[] = {
      {"42", &kPlain, 42},
      {"0042", &kPlain, 42},
      {"", &kPlain, std::nullopt},
      {"+42", &kPlain, std::nullopt},
      {"-42", &kPlain, std::nullopt},
      {" 42", &kPlain, std::nullopt},
      {"42 ", &kPlain, std::nullopt},
      {"4a", &kPlain, std::nullopt},
      {"2a", &kHex, 0x2A},
      {"2A", &kHex, 0x2A},
      {"0x2A", &kHex, std::nullopt},
      {"2g", &kHex, std::nullopt},
      {"+42", &kSigned, 42},
      {"-42", &kSigned, -42},
      {"-0", &kSigned, 0},
      {"-", &kSigned, std::nullopt},
      {"--42", &kSigned, std::nullopt},
      {"-+42", &kSigned, std::nullopt},
      {"- 42", &kSigned, std::nullopt},
      {" -42", &kSigned, std::nullopt},
      {"   42", &kBlanks, 42},
      {"\t42", &kBlanks, std::nullopt},
      {"   ", &kBlanks, std::nullopt},
      {"   -42", &kBlanks, std::nullopt},
      {"999", &kThreeDigits, 999},
      {"007", &kThreeDigits, 7},
      {"0007", &kThreeDigits, std::nullopt},
      {"-5", &kSmall, -5},
      {"5", &kSmall, 5},
      {"-6", &kSmall, std::nullopt},
      {"6", &kSmall, std::nullopt},
      {"9223372036854775807", &kPlain, kMax},
      {"9223372036854775808", &kPlain, std::nullopt},
      {"-9223372036854775808", &kSigned, kMin},
      {"-9223372036854775809", &kSigned, std::nullopt},
      {"18446744073709551616", &kPlain, std::nullopt},
      {"99999999999999999999999999", &kSigned, std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseWholeNumber(c.text, *c.form), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qb
