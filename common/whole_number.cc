/*
 * Blanks and sign are stripped first, the rest is converted as one unsigned run, and sign and
 * range are applied last.
 */
#include "common/whole_number.h"

#include <charconv>

namespace qb {

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, const NumberForm& form) {
  if (form.leading_blanks) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  bool negative = false;
  if (form.sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Blanks and sign are already gone, so max_digits counts neither, and a lone "-" is refused here
  // as empty.
  if (text.empty() || (form.max_digits != 0 && text.size() > form.max_digits)) return std::nullopt;
  // Read as unsigned, which takes no sign of its own: "--5" and "+-5" stay
  // refused, and the most negative number still fits.
  std::uint64_t magnitude = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, magnitude, form.base);
  if (error != std::errc() || stop != end) return std::nullopt;
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative side reaches one further: 9223372036854775808 passes only after a minus.
  if (magnitude > kMost + (negative ? 1 : 0)) return std::nullopt;
  // Negating while unsigned avoids signed overflow: 5 wraps to 2^64 - 5, which converts to -5.
  const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  if (value < form.low || value > form.high) return std::nullopt;
  return value;
}

}  // namespace qb
