/*
 * Both number readers and the whole-number test share one parser, which skips leading blanks,
 * takes one sign and must consume all the rest. The readers turn its failure into 0, so only
 * IsWholeNumber tells bad text from a real zero.
 */
#include "common/strings.h"

#include <charconv>
#include <limits>

#include "platform/files/ascii.h"

namespace qb {

std::string UpCaseStr(std::string_view text) { return platform::UpperAscii(text); }

namespace {

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool ParseWhole(std::string_view text, int base, std::int32_t* value) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars accepts a minus itself, so without this test "--5" would be read as -5 and negated
  // to 5.
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  // 64 bits hold 2147483648, so "-2147483648" still passes the range test once negated.
  std::int64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < std::numeric_limits<std::int32_t>::min() ||
      signed_value > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *value = static_cast<std::int32_t>(signed_value);
  return true;
}

}  // namespace

std::int32_t ReadNumber(std::string_view text) {
  std::int32_t value = 0;
  return ParseWhole(text, 10, &value) ? value : 0;
}

bool IsWholeNumber(std::string_view text) {
  std::int32_t value = 0;
  // ParseWhole would skip a leading blank, so it is refused here; a trailing one fails there.
  return !text.empty() && text.front() != ' ' && ParseWhole(text, 10, &value);
}

std::int32_t ReadHexNumber(std::string_view text) {
  std::int32_t value = 0;
  // The range is signed: "FFFFFFFF" is 4294967295, too large, and gives 0.
  return ParseWhole(text, 16, &value) ? value : 0;
}

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

std::string WithTrailingBackslash(std::string_view dir) {
  std::string out(dir);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

}  // namespace qb
