// Secret files: the rule for owner and mode, and a first line that is too
// long to be a secret.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files/secret_file.h"
#include "platform_temp_dir.h"

namespace {

using platform::JudgeSecretFile;
using platform::SecretFileStatus;

constexpr unsigned kRoot = 0;
constexpr unsigned kLink = 1000;  // the reading user
constexpr unsigned kOther = 1001;

TEST(SecretFile, OnlyItsOwnerMayHaveARightAndTheOwnerIsTheReaderOrRoot) {
  const struct {
    unsigned mode, owner, reader;
    SecretFileStatus expected;
  } kCases[] = {
      {0600, kLink, kLink, SecretFileStatus::kRead},
      {0400, kLink, kLink, SecretFileStatus::kRead},
      {04700, kLink, kLink, SecretFileStatus::kRead},
      {0640, kLink, kLink, SecretFileStatus::kOpenToOthers},
      {0604, kLink, kLink, SecretFileStatus::kOpenToOthers},
      {0610, kLink, kLink, SecretFileStatus::kOpenToOthers},
      {0601, kRoot, kRoot, SecretFileStatus::kOpenToOthers},
      // root's file, read by a reader root gave the right to (a capability)
      {0600, kRoot, kLink, SecretFileStatus::kRead},
      // the link's user's file, read by root running the link by hand
      {0600, kLink, kRoot, SecretFileStatus::kRead},
      // a third user's file, which the reader could open anyway
      {0600, kOther, kLink, SecretFileStatus::kForeignOwner},
      {0640, kOther, kLink, SecretFileStatus::kOpenToOthers},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(JudgeSecretFile(c.mode, c.owner, c.reader), c.expected)
        << std::oct << c.mode << std::dec << " owner " << c.owner << " reader " << c.reader;
  }
}

using SecretFileRead = platform_test::TempDirTest;

// A first line longer than any secret is refused; the read stops there, so
// a sparse file of 300 MB without a line end costs a read of 64 KB.
TEST_F(SecretFileRead, AFirstLineLongerThanASecretIsRefused) {
  Put("longest", std::string(platform::kMaxSecretLine, 'x') + "\nrest\n");
  Put("longer", std::string(platform::kMaxSecretLine + 1, 'x') + "\n");
  Put("unended", "");
  ASSERT_EQ(::truncate(Host("unended").c_str(), 300 * 1024 * 1024), 0);
  for (const char* name : {"longest", "longer", "unended"}) {
    ASSERT_EQ(::chmod(Host(name).c_str(), 0600), 0);
  }
  const platform::SecretFileLine longest = platform::ReadSecretFileLine(Host("longest"));
  EXPECT_EQ(longest.status, SecretFileStatus::kRead);
  EXPECT_EQ(longest.line, std::string(platform::kMaxSecretLine, 'x'));
  for (const char* name : {"longer", "unended"}) {
    const platform::SecretFileLine read = platform::ReadSecretFileLine(Host(name));
    EXPECT_EQ(read.status, SecretFileStatus::kTooLong) << name;
    EXPECT_EQ(read.line, "") << name;
  }
}

}  // namespace
