// What make install and the Debian package put under the prefix, and the
// checks that the tests of both run on an installed copy.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/shell_answers.h"

namespace e2e {

// Every file, relative to the prefix, sorted. Nothing else: no lordsim, no
// test program, no benchmark.
inline const std::vector<std::string> kInstalledFiles = {
    "games/QUORBAR",
    "games/modinst",
    "sbin/barlink",
    "share/doc/quorvans-bar/README.md",
    "share/doc/quorvans-bar/changelog.gz",
    "share/doc/quorvans-bar/copyright",
    "share/doc/quorvans-bar/examples/NODE1-connect.DAT",
    "share/doc/quorvans-bar/examples/NODE1-door32.DAT",
    "share/doc/quorvans-bar/examples/NODE1-serial.DAT",
    "share/doc/quorvans-bar/examples/NODE1-stdio.DAT",
    "share/doc/quorvans-bar/examples/barlink.conf",
    "share/doc/quorvans-bar/examples/barlink.service",
    "share/doc/quorvans-bar/examples/make-nodes.sh",
    "share/doc/quorvans-bar/examples/quorbar-telnet.socket",
    "share/doc/quorvans-bar/examples/quorbar-telnet@.service",
    "share/doc/quorvans-bar/examples/quorbar-tmpfiles.conf",
    "share/man/man6/QUORBAR.6.gz",
    "share/man/man6/modinst.6.gz",
    "share/man/man8/barlink.8.gz",
};

// The regular files under a directory, relative to it, sorted.
inline std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory())
      files.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The installed programs run from where they were installed: the hint
// screen without an argument, the version of each, who is in the bar.
inline void ExpectInstalledProgramsRun(const std::string& prefix) {
  const std::string bar = prefix + "/games/QUORBAR";
  RunOptions options;
  options.argv = {bar};
  TempDir cwd;
  options.cwd = cwd.path();
  Process hint(options);
  EXPECT_EQ(hint.WaitForExit(), 0);
  EXPECT_EQ(hint.Console().Row(1), "                 Quorvan's Bar");
  EXPECT_EQ(hint.Console().Row(4), "    Please run QUORBAR CONFIG to configure.");

  ExpectVersionLine(bar, "QUORBAR");
  ExpectVersionLine(prefix + "/games/modinst", "modinst");
  ExpectVersionLine(prefix + "/sbin/barlink", "barlink");

  TempDir lord;
  LayOutTwoInTheBar(lord.path());
  const Answer two = RunForShell({bar, "WHO", lord.path()});
  EXPECT_EQ(two.exit_code, 0) << two.err;
  EXPECT_EQ(two.out, kTwoInTheBar);
  TempDir empty;
  Lordsim({"init", empty.path()});
  const Answer none = RunForShell({bar, "WHO"}, empty.path());
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out, "");
}

// A manual page compressed as Debian ships it: gzip with neither a file
// name nor a time stamp in its header.
inline void ExpectDebianCompressed(const std::string& path) {
  const std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 10u) << path;
  EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << path;
  EXPECT_EQ(bytes[3] & 0x08, 0) << path << ": a file name in the header";
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << path << ": a time stamp in the header";
}

}  // namespace e2e
