// The fuzz targets' shared setting. Halt and RunError reach the target's
// end hook, which throws: the unwinding closes the files and frees what the
// reader held, so a long run neither leaks descriptors nor memory, and the
// target catches the end and goes on with the next input.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bar/bar_state.h"
#include "door/session/door_session.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"
#include "platform/files/io_result.h"
#include "platform/files/lock_files.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb::fuzz {
namespace {

struct ProgramEnded {
  int exit_code;
};

[[noreturn]] void ThrowEnd(int exit_code) { throw ProgramEnded{exit_code}; }

std::string g_dir;
int g_keys_in = -1;  // the write end of the keyboard pipe

void RemoveDirAtExit() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
}

}  // namespace

void Setup() {
  if (!g_dir.empty()) return;
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/qbfuzzXXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = std::filesystem::canonical(pattern).string();
  std::filesystem::current_path(g_dir);
  std::atexit(RemoveDirAtExit);

  // The console writes plain text when standard output is no terminal;
  // nobody needs to read it. libFuzzer reports on standard error.
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_out >= 0) {
    ::dup2(null_out, STDOUT_FILENO);
    ::close(null_out);
  }
  int keys[2];
  if (::pipe(keys) == 0) {
    ::dup2(keys[0], STDIN_FILENO);
    ::close(keys[0]);
    g_keys_in = keys[1];
  }
  platform::testing::SetEndHook(ThrowEnd);
  platform::testing::SkipDelays(true);
}

void Reset() {
  // What an input that ended the program inside a locked access or a
  // replacement left: the next one starts without it.
  platform::ReleaseHeldLockFiles();
  platform::DiscardUnfinishedReplacements();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(g_dir, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  platform::IoResult();
  door = DoorSession{};
  bar = BarSession{};
  chat = ChatDirectory{};
  namespace con = platform::console;
  con::Window(1, 1, 80, 25);
  con::SetTextAttr(0x07);
  con::ClrScr();
  LocalColourMirror() = LocalColours{};
  while (con::KeyPressed()) con::ReadKey();
}

const std::string& HostDir() { return g_dir; }

std::string DosDir() {
  std::string dos = "C:" + g_dir + "\\";
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

void Put(std::string_view name, std::string_view bytes) {
  std::ofstream out(g_dir + "/" + std::string(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TypeKeys(std::string_view keys) {
  while (!keys.empty() && g_keys_in >= 0) {
    const ssize_t n = ::write(g_keys_in, keys.data(), keys.size());
    if (n <= 0) break;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool RunUntilEnd(void (*step)(), int* exit_code) {
  try {
    step();
    return true;
  } catch (const ProgramEnded& end) {
    if (exit_code) *exit_code = end.exit_code;
    return false;
  }
}

}  // namespace qb::fuzz
