// The descriptor owner: one close for each descriptor, whichever way it goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/files/unique_fd.h"

namespace {

// Asks the kernel instead of the owner: F_GETFD fails on a number that is not open. The answer
// holds only until another open reuses the number, so the tests open nothing between a close and
// its check.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesOnceWhenItGoesWhereverItWasMovedTo) {
  const int fd = OpenNull();
  ASSERT_GE(fd, 0);
  {
    platform::UniqueFd first(fd);
    platform::UniqueFd second(std::move(first));
    EXPECT_FALSE(first.Valid());
    std::vector<platform::UniqueFd> held;
    held.push_back(std::move(second));
    held.reserve(64);  // moved again inside the vector
    EXPECT_TRUE(IsOpen(fd));
    EXPECT_EQ(held.front().Get(), fd);
  }
  // The scope's end destroyed the two emptied owners as well as the vector's element.
  EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, TakingAnotherClosesTheOldAndReleaseGivesItUp) {
  const int a = OpenNull();
  const int b = OpenNull();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  platform::UniqueFd held(a);
  platform::UniqueFd other(b);
  held = std::move(other);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_EQ(held.Get(), b);
  EXPECT_TRUE(IsOpen(b));
  const int released = held.Release();
  EXPECT_FALSE(held.Valid());
  // Closing an empty owner reports 0 and leaves the released descriptor open, as the next check
  // shows.
  EXPECT_EQ(held.Close(), 0);
  EXPECT_TRUE(IsOpen(released));
  platform::UniqueFd again(released);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_FALSE(IsOpen(released));
}

}  // namespace
