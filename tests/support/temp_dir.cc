/*
 * The constructor creates a uniquely named directory and keeps its resolved path in path_, which
 * the destructor walks and deletes.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace test_support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; /var/tmp gives /var/tmp/qbtest-XXXXXX.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qbtest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    std::fprintf(stderr, "tests: cannot create a temporary directory under %s\n", pattern.c_str());
    std::abort();
  }
  char* real = ::realpath(buffer.data(), nullptr);
  // If realpath fails, the unresolved path is kept.
  path_ = real != nullptr ? real : buffer.data();
  std::free(real);
}

TempDir::~TempDir() {
  // Collects filesystem errors that would otherwise be thrown out of the destructor.
  std::error_code ignored;
  // A test may have made files read-only; give the owner write access back so
  // that nothing stays behind.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before increment descends, so a directory without read permission can be opened.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The walk yields only entries below path_, not path_ itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
