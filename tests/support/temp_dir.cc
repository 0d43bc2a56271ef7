#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace test_support {

namespace {

// TMPDIR if it is set, else the system's temporary directory (/tmp).
std::filesystem::path TempBase() {
  const char* base = std::getenv("TMPDIR");
  if (base != nullptr && *base != '\0') return base;
  std::error_code ignored;
  std::filesystem::path system = std::filesystem::temp_directory_path(ignored);
  return system.empty() ? std::filesystem::path("/tmp") : system;
}

}  // namespace

// A fresh name until one is free, as mkdtemp does, so that parallel tests
// never share a directory; only its owner may enter it.
TempDir::TempDir() {
  const std::filesystem::path base = TempBase();
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "qbtest-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const std::filesystem::path candidate = base / name;
    if (!std::filesystem::create_directory(candidate, error)) {
      if (error) break;
      continue;  // taken
    }
    std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    const std::filesystem::path real = std::filesystem::canonical(candidate, error);
    path_ = (error ? candidate : real).string();
    return;
  }
  std::fprintf(stderr, "tests: cannot create a temporary directory under %s\n",
               base.string().c_str());
  std::abort();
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
