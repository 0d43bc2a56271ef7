// String helpers shared by the subsystems of QUORBAR.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

// Each letter a-z replaced by A-Z; every other character, 128 and above
// included, unchanged.
std::string UpCaseStr(std::string_view text);

// Lenient whole-number reading: leading blanks skipped; the rest must be an
// optionally signed run of decimal digits that fits in 32 bits, else 0. A
// caller that stores the value into a narrower field keeps its low bits
// (static_cast to the field's type).
std::int32_t ReadNumber(std::string_view text);
// True when the whole text, with no blanks, is such a whole number.
bool IsWholeNumber(std::string_view text);
// The same for a hexadecimal number written without any prefix.
std::int32_t ReadHexNumber(std::string_view text);

// Decimal text of a number, without leading zeros.
std::string DecimalText(std::int64_t value);

// A directory text ending in a backslash, so that a file name can follow:
// one already ending in it (a root such as C:\) stays as it is, an empty one
// becomes "\", the root of the current drive.
std::string WithTrailingBackslash(std::string_view dir);

}  // namespace qb
