// One owner for one host descriptor: it closes the descriptor when it goes
// or takes another, so no path through the code, an early return included,
// can leave one open. It moves, it is never copied.
#pragma once

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor (if any) and holds fd instead.
  void Reset(int fd = -1);
  // Closes the held descriptor now: 0, or -1 with errno set when close
  // reported a failure (a write a network file system could not complete).
  // The descriptor is gone either way.
  [[nodiscard]] int Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
