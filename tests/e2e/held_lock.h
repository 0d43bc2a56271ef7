// A lock file held as a live node holds it: created, and marked with a
// shared advisory lock for as long as it is held, so the nodes pass it over
// and never break it. A node stopped while it holds a lock keeps it so.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <utility>

class HeldLock {
 public:
  explicit HeldLock(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0666);
    EXPECT_GE(fd_, 0) << path_;
    EXPECT_EQ(::flock(fd_, LOCK_SH), 0);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};
