// The main of every unit-test binary: the tests run with the null device as
// their standard input, whatever the shell gives them (a pipe with bytes in
// it, a terminal), because the console and the idle wait read standard input
// as the local keyboard. A test that needs a keyboard makes one of its own (a
// pipe or a pty in a child).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

}  // namespace

int main(int argc, char** argv) {
  const int null = open(kNullDevice, O_RDONLY);
  if (null >= 0 && null != STDIN_FILENO) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
