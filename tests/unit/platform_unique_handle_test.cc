// The handle owner: one close for each handle, whichever way it goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/files/unique_handle.h"

namespace {

// F_GETFD fails once a number names no open descriptor, so the tests see a close from outside the
// owner; nothing may be opened between the close and the check, or the number could be reused.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueHandle, ClosesOnceWhenItGoesWhereverItWasMovedTo) {
  const int fd = OpenNull();
  ASSERT_GE(fd, 0);
  {
    platform::UniqueHandle first = platform::OwnFd(fd);
    platform::UniqueHandle second(std::move(first));
    EXPECT_FALSE(first.Valid());
    std::vector<platform::UniqueHandle> held;
    held.push_back(std::move(second));
    // Growing the storage destroys the old elements, so a moved-from handle that still owned fd
    // would close it here.
    held.reserve(64);  // moved again inside the vector
    EXPECT_TRUE(IsOpen(fd));
    EXPECT_EQ(platform::Fd(held.front()), fd);
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueHandle, TakingAnotherClosesTheOldAndReleaseGivesItUp) {
  const int a = OpenNull();
  const int b = OpenNull();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  platform::UniqueHandle held = platform::OwnFd(a);
  platform::UniqueHandle other = platform::OwnFd(b);
  // Both descriptors are opened before this, so b cannot have reused a's number.
  held = std::move(other);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_EQ(platform::Fd(held), b);
  EXPECT_TRUE(IsOpen(b));
  const int released = platform::Fd(held.Release());
  EXPECT_FALSE(held.Valid());
  // Closing an empty owner reports success and must leave the released descriptor open.
  EXPECT_EQ(held.Close(), 0);
  EXPECT_TRUE(IsOpen(released));
  platform::UniqueHandle again = platform::OwnFd(released);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_FALSE(IsOpen(released));
}

}  // namespace
