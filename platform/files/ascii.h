// Letter case as DOS folds names: only the ASCII letters a-z; every other
// byte, code page 437 letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

}  // namespace platform
