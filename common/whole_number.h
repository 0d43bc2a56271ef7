// Whole numbers read from text: the one reader behind every number the
// programs take from a file, a switch or a setting. Each caller states the
// form it takes; what no form takes is a fraction, an exponent, a prefix
// such as 0x, blanks after the digits or anything else after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace qb {

struct NumberForm {
  int base = 10;                // 10, or 16 (letters in either case)
  bool sign = false;            // a + or - may come first
  bool leading_blanks = false;  // spaces before the number (and its sign) are skipped
  std::size_t max_digits = 0;   // longer runs are refused, leading zeros counted; 0: any
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
};

// The number the whole text writes in that form, or nullopt: for any other
// text, and for a number outside [low, high] (an overflow included).
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, const NumberForm& form);

}  // namespace qb
