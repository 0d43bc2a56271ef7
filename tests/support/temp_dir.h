// The one temporary directory of the tests: made empty under TMPDIR (/tmp
// by default), removed with everything in it when it goes, files a test made
// read-only included. path() is the real path (no symbolic links), as a
// program started there sees its working directory.
#pragma once

#include <string>

namespace test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace test_support
