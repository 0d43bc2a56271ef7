// Text: a string of 8-bit characters (code page 437) that holds at most N of
// them and cuts a longer value when it is stored. Names are Text<30>, the
// program title Text<60>, the LORD directory Text<40>; Text<> holds 255.
//
// Positions in the algorithms of this system count from 1; Pos() and At()
// keep that visible instead of shifting by one in silence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

template <std::size_t N = 255>
class Text {
 public:
  static constexpr std::size_t kMax = N;

  Text() = default;
  Text(std::string_view s) : s_(s.substr(0, std::min(s.size(), N))) {}  // NOLINT: cuts on store
  Text(const char* s) : Text(std::string_view(s)) {}                    // NOLINT
  Text(const std::string& s) : Text(std::string_view(s)) {}             // NOLINT
  template <std::size_t M>
  Text(const Text<M>& other) : Text(other.view()) {}  // NOLINT

  Text& operator=(std::string_view s) {
    s_.assign(s.substr(0, std::min(s.size(), N)));
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }
  template <std::size_t M>
  Text& operator=(const Text<M>& other) {
    return *this = other.view();
  }

  Text& operator+=(std::string_view s) {
    s_.append(s.substr(0, std::min(s.size(), N - s_.size())));
    return *this;
  }
  Text& operator+=(char c) {
    if (s_.size() < N) s_.push_back(c);
    return *this;
  }

  std::string_view view() const { return s_; }
  const std::string& str() const { return s_; }
  operator std::string_view() const { return s_; }  // NOLINT
  const char* c_str() const { return s_.c_str(); }

  std::size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  bool full() const { return s_.size() >= N; }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(s_[i]); }

  // 1-based character access; 0 past the end.
  unsigned char At(std::size_t pos) const {
    return pos >= 1 && pos <= s_.size() ? static_cast<unsigned char>(s_[pos - 1]) : 0;
  }
  // 1-based position of the first occurrence of needle, 0 when absent.
  std::size_t Pos(std::string_view needle) const {
    auto p = s_.find(needle);
    return p == std::string::npos ? 0 : p + 1;
  }
  // Removes count characters from the 1-based position pos (Pascal Delete).
  void Delete(std::size_t pos, std::size_t count) {
    if (pos < 1 || pos > s_.size()) return;
    s_.erase(pos - 1, count);
  }
  // Inserts s before the 1-based position pos, cutting the result (Pascal Insert).
  void Insert(std::string_view s, std::size_t pos) {
    if (pos < 1) pos = 1;
    if (pos > s_.size() + 1) pos = s_.size() + 1;
    s_.insert(pos - 1, s);
    if (s_.size() > N) s_.resize(N);
  }
  // The 1-based substring of count characters from pos (Pascal Copy).
  std::string_view Copy(std::size_t pos, std::size_t count) const {
    if (pos < 1 || pos > s_.size()) return {};
    return std::string_view(s_).substr(pos - 1, count);
  }
  void Clear() { s_.clear(); }
  void PopBack() {
    if (!s_.empty()) s_.pop_back();
  }

  friend bool operator==(const Text& a, const Text& b) { return a.s_ == b.s_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  std::string s_;
};

// Concatenation gives an unbounded std::string; storing it into a Text cuts.
template <std::size_t N>
std::string operator+(const Text<N>& a, std::string_view b) {
  std::string r(a.view());
  r += b;
  return r;
}
template <std::size_t N>
std::string operator+(std::string_view a, const Text<N>& b) {
  std::string r(a);
  r += b.view();
  return r;
}
template <std::size_t N, std::size_t M>
std::string operator+(const Text<N>& a, const Text<M>& b) {
  std::string r(a.view());
  r += b.view();
  return r;
}

}  // namespace qb
