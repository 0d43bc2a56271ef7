/*
 * Reads numbers through ParseWholeNumber with variants of one form, kLenient, and adds small text
 * helpers.
 */
#include "common/strings.h"

#include <limits>

#include "common/whole_number.h"
#include "platform/files/ascii.h"

namespace qb {

std::string UpCaseStr(std::string_view text) { return platform::UpperAscii(text); }

namespace {

// What the drop files, the node control file and the command line write.
constexpr NumberForm kLenient{.sign = true,
                              .leading_blanks = true,
                              .low = std::numeric_limits<std::int32_t>::min(),
                              .high = std::numeric_limits<std::int32_t>::max()};

// A failed parse and a real 0 look alike to the caller. The cast loses nothing, as kLenient bounds
// the value to 32 bits.
std::int32_t ValueOr0(std::optional<std::int64_t> value) {
  return static_cast<std::int32_t>(value.value_or(0));
}

}  // namespace

std::int32_t ReadNumber(std::string_view text) {
  return ValueOr0(ParseWholeNumber(text, kLenient));
}

bool IsWholeNumber(std::string_view text) {
  // " 12" reads as 12 in ReadNumber but is refused here.
  NumberForm strict = kLenient;
  strict.leading_blanks = false;
  return ParseWholeNumber(text, strict).has_value();
}

std::int32_t ReadHexNumber(std::string_view text) {
  NumberForm hex = kLenient;
  // The signed bounds stay, so 7FFFFFFF is the highest value and 80000000 gives 0.
  hex.base = 16;
  return ValueOr0(ParseWholeNumber(text, hex));
}

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

std::string WithTrailingBackslash(std::string_view dir) {
  std::string out(dir);
  // The empty test comes first because back() on an empty string is undefined.
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

}  // namespace qb
