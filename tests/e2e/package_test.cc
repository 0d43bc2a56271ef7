// The Debian package, built in the test run from the build's install rules
// (CPack's DEB generator): its files are the installed ones and nothing
// else, its programs stripped down to what runs and its dependencies found
// from them, its licence and changelog its own, and it runs unpacked with
// dpkg-deb -x. lintian, where installed, finds neither an error nor a
// warning in it. Two builds of one commit give the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "e2e/installed_files.h"

namespace e2e {
namespace {

// CPack (which strips and runs dpkg-shlibdeps) and lintian take a few
// seconds on a quiet machine, many times that under a full test run.
constexpr Millis kToolTime = 60000ms;

// The source tree, as the build names it.
const std::string kSourceDir =
    std::string(QUORBAR_EXAMPLES).substr(0, std::string(QUORBAR_EXAMPLES).rfind('/'));

std::string Field(const std::string& deb, const std::string& field) {
  const Answer answer = RunForShell({"/usr/bin/dpkg-deb", "-f", deb, field});
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  return answer.out;
}

bool HaveDebianTools() {
  return Exists("/usr/bin/dpkg-deb") && Exists("/usr/bin/dpkg-shlibdeps") &&
         Exists("/usr/bin/file");
}

// Runs CPack into the directory; returns the .deb it made.
std::string BuildPackage(const std::string& out) {
  const Answer cpack = RunForShell(
      {CPACK_COMMAND, "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", out}, {}, {},
      kToolTime);
  EXPECT_EQ(cpack.exit_code, 0) << cpack.out << cpack.err;
  std::string deb;
  for (const std::string& name : ListDirectory(out)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") deb = out + "/" + name;
  }
  EXPECT_NE(deb, "") << cpack.out;
  return deb;
}

// The text of the licence's grant and disclaimer: from its first word on,
// the paragraphs as one line each, whatever the file's indent or wrapping.
std::string LicenceTerms(const std::string& text) {
  std::string terms;
  std::size_t at = text.find("Permission is hereby granted");
  if (at == std::string::npos) return {};
  bool space = false;
  for (; at < text.size(); ++at) {
    const char ch = text[at];
    // A line of " ." is an empty line of a Debian copyright paragraph.
    const bool separator = ch == '.' && text.compare(at - 2, 2, "\n ") == 0 &&
                           (at + 1 == text.size() || text[at + 1] == '\n');
    if (ch == ' ' || ch == '\n' || separator) {
      space = true;
      continue;
    }
    if (space && !terms.empty()) terms += ' ';
    space = false;
    terms += ch;
  }
  return terms;
}

TEST(Package, BuildsAndRunsUnpacked) {
  if (!HaveDebianTools()) GTEST_SKIP() << "dpkg-dev and file are not installed";
  TempDir out;
  const std::string deb = BuildPackage(out.path());
  ASSERT_NE(deb, "");
  const std::string named = std::string("quorvans-bar_") + QUORBAR_VERSION + "_";
  EXPECT_EQ(deb.substr(deb.rfind('/') + 1, named.size()), named);

  // Its files: the installed ones under /usr, owned by root.
  const Answer contents = RunForShell({"/usr/bin/dpkg-deb", "-c", deb});
  ASSERT_EQ(contents.exit_code, 0) << contents.err;
  std::vector<std::string> files;
  std::size_t at = 0;
  while (at < contents.out.size()) {
    const std::size_t end = contents.out.find('\n', at);
    const std::string line = contents.out.substr(at, end - at);
    at = end == std::string::npos ? contents.out.size() : end + 1;
    EXPECT_EQ(line.find(" root/root "), 10u) << line;
    if (line[0] != 'd') files.push_back(line.substr(line.find(" ./usr/") + 7));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, kInstalledFiles);

  EXPECT_EQ(Field(deb, "Package"), "quorvans-bar\n");
  EXPECT_EQ(Field(deb, "Version"), std::string(QUORBAR_VERSION) + "\n");
  EXPECT_EQ(Field(deb, "Section"), "games\n");
  const std::string depends = Field(deb, "Depends");
  EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6 (>= "), std::string::npos) << depends;
  EXPECT_NE(depends.find("libmosquitto1 (>= "), std::string::npos) << depends;
  const std::string description = Field(deb, "Description");
  EXPECT_EQ(description.rfind("live chat room for the BBS door game LORD\n Quorvan's Bar is", 0),
            0u);
  for (const char* program : {"QUORBAR", "modinst", "barlink"}) {
    EXPECT_TRUE(std::regex_search(description, std::regex(std::string("\\b") + program + "\\b")))
        << program;
  }
  EXPECT_EQ(Field(deb, "Recommends"), "ca-certificates\n");
  EXPECT_EQ(Field(deb, "Suggests"), "mosquitto, mosquitto-clients\n");

  TempDir root;
  ASSERT_EQ(RunForShell({"/usr/bin/dpkg-deb", "-x", deb, root.path()}).exit_code, 0);
  for (const char* program : {"games/QUORBAR", "games/modinst", "sbin/barlink"}) {
    const Answer kind =
        RunForShell({"/usr/bin/file", "-b", root.path() + "/usr/" + std::string(program)});
    EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << program << ": " << kind.out;
    if (Exists("/usr/bin/readelf")) {
      const Answer sections =
          RunForShell({"/usr/bin/readelf", "-S", "-W", root.path() + "/usr/" + program});
      EXPECT_EQ(sections.exit_code, 0) << sections.err;
      EXPECT_NE(sections.out.find(" .text "), std::string::npos) << sections.out;
      EXPECT_EQ(sections.out.find(" .comment "), std::string::npos) << program;
    }
  }

  // The licence: the MIT licence of LICENSE, in Debian's machine-readable
  // form; the changelog's latest entry is this version.
  const std::string doc = root.path() + "/usr/share/doc/quorvans-bar/";
  const std::string copyright = ReadFile(doc + "copyright");
  const std::string licence = ReadFile(kSourceDir + "/LICENSE");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/\n",
                            0),
            0u);
  EXPECT_EQ(licence.rfind("MIT License\n", 0), 0u);
  const std::size_t holder = licence.find("Copyright (c) ");
  ASSERT_NE(holder, std::string::npos);
  const std::string notice = licence.substr(holder + 14, licence.find('\n', holder) - holder - 14);
  EXPECT_NE(notice.find(" The Quorvan's Bar authors"), std::string::npos) << notice;
  EXPECT_NE(copyright.find("\nCopyright: " + notice + "\nLicense: Expat\n"), std::string::npos)
      << copyright;
  const std::size_t terms = copyright.find("\nLicense: Expat\n ");
  ASSERT_NE(terms, std::string::npos) << copyright;
  EXPECT_NE(LicenceTerms(licence), "");
  EXPECT_EQ(LicenceTerms(copyright.substr(terms)), LicenceTerms(licence));
  if (Exists("/usr/bin/dpkg-parsechangelog")) {
    const Answer version = RunForShell(
        {"/bin/sh", "-c", "gzip -dc \"$0\" >\"$1\" && dpkg-parsechangelog -l \"$1\" -SVersion",
         doc + "changelog.gz", out / "changelog"});
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_EQ(version.out, std::string(QUORBAR_VERSION) + "\n");
  }
  ExpectDebianCompressed(root.path() + "/usr/share/man/man6/QUORBAR.6.gz");
  ExpectInstalledProgramsRun(root.path() + "/usr");

  if (!Exists("/usr/bin/lintian")) return;
  const Answer lintian =
      RunForShell({"/usr/bin/lintian", "--fail-on", "error,warning", deb}, {}, {}, kToolTime);
  EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
  EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
  EXPECT_EQ(lintian.out.find("W: "), std::string::npos) << lintian.out;
}

// Two packages of one build, made at different times, are the same bytes:
// every file, directory and archive member carries the time of the commit
// (or the SOURCE_DATE_EPOCH a distribution's build sets).
TEST(Package, TwoRunsGiveTheSameBytes) {
  if (!HaveDebianTools()) GTEST_SKIP() << "dpkg-dev and file are not installed";
  TempDir first;
  TempDir second;
  const std::string one = BuildPackage(first.path());
  const std::string other = BuildPackage(second.path());
  ASSERT_NE(one, "");
  ASSERT_NE(other, "");
  const std::string bytes = ReadFile(one);
  EXPECT_GT(bytes.size(), 100000u);
  EXPECT_TRUE(bytes == ReadFile(other)) << one << " and " << other << " differ";

  std::string epoch;
  if (const char* set = std::getenv("SOURCE_DATE_EPOCH")) {
    epoch = set;
  } else {
    const Answer commit =
        RunForShell({"/usr/bin/git", "-C", kSourceDir, "log", "-1", "--format=%ct"});
    if (commit.exit_code != 0) GTEST_SKIP() << "the sources came without their history";
    epoch = commit.out.substr(0, commit.out.find('\n'));
  }
  const std::time_t time = std::stoll(epoch);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, " %Y-%m-%d %H:%M:%S ", &utc);
  for (const char* part : {"--fsys-tarfile", "--ctrl-tarfile"}) {
    const Answer members =
        RunForShell({"/bin/sh", "-c", "dpkg-deb \"$0\" \"$1\" | tar -tv --full-time", part, one},
                    {}, {{"TZ", "UTC"}});
    ASSERT_EQ(members.exit_code, 0) << members.err;
    std::size_t at = 0;
    int count = 0;
    while (at < members.out.size()) {
      const std::size_t end = members.out.find('\n', at);
      const std::string line = members.out.substr(at, end - at);
      at = end == std::string::npos ? members.out.size() : end + 1;
      EXPECT_NE(line.find(stamp), std::string::npos) << part << ": " << line << " not" << stamp;
      ++count;
    }
    EXPECT_GE(count, 2) << part;
  }
}

// The programs as built, debug information and all, name neither the
// source nor the build directory: their build id, which the stripped
// programs keep, is computed over all of it, so a build elsewhere would
// ship other bytes.
TEST(Package, ProgramsHoldNoBuildPath) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build's programs name their sources for its reports";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer build's programs name their sources for its reports";
#endif
#endif
  for (const std::string program :
       {SHIPPED_QUORBAR_BINARY, SHIPPED_MODINST_BINARY, BARLINK_BINARY}) {
    SCOPED_TRACE(program);
    const std::string bytes = ReadFile(program);
    ASSERT_GT(bytes.size(), 10000u);
    EXPECT_EQ(bytes.find(kSourceDir), std::string::npos);
    EXPECT_EQ(bytes.find(BUILD_DIR), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e
