// The configuration editor through the real QUORBAR CONFIG on a pty: a LORD
// directory and a module directory under one temporary directory, mapped to
// DOS drives, the sysop's keys typed at the local console, and LORD's files
// compared byte for byte afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

const std::string kBarDescription = "Live Chat In Quorvan's Bar";
const std::vector<std::string> kAnnouncement = {
    "`2            Come talk to your friends or enemies in Quorvan's Bar.",
    "`.                                `2-`0=`2-`0=`2-`0=`2-"};
// Ctrl+Y clears the edited field before a path is typed.
const std::string kClearField = "\x19";

class ConfigEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(lord_dir());
    std::filesystem::create_directory(module_dir());
  }

  std::string lord_dir() const { return root_ / "lord"; }
  std::string module_dir() const { return root_ / "bar"; }
  std::string InLord(const std::string& name) const { return lord_dir() + "/" + name; }
  std::string InModule(const std::string& name) const { return module_dir() + "/" + name; }

  // QUORBAR CONFIG in the module directory; the temporary directory is
  // drive D:, and the module directory D:\bar unless a test maps more.
  std::unique_ptr<Process> StartEditor(std::map<std::string, std::string> env = {}) {
    RunOptions options;
    options.argv = {QUORBAR_BINARY, "CONFIG"};
    options.cwd = module_dir();
    options.env = {{"QUORBAR_DRIVE_D", root_.path()}};
    for (const auto& [name, value] : env) options.env[name] = value;
    auto editor = std::make_unique<Process>(options);
    EXPECT_TRUE(editor->WaitForConsole("Your Choice:")) << editor->Console().Text();
    return editor;
  }

  // Waits for a text, then types the keys.
  static void Answer(Process& editor, const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(editor.WaitForConsole(prompt)) << "waiting for " << prompt << "\n"
                                               << editor.Console().Text();
    editor.TypeLocal(keys);
  }

  // Waits until a yes/no question stands on screen with its answer prompt
  // waiting, then types the answer.
  static void AnswerQuestion(Process& editor, const std::string& question, const std::string& key) {
    Screen& screen = editor.Console();
    ASSERT_TRUE(editor.WaitUntil([&] {
      return screen.Contains(question) && screen.Row(screen.CursorRow()) == " Choice [Y] :" &&
             screen.CursorColumn() == 15;
    })) << "waiting for "
        << question << "\n"
        << screen.Text();
    editor.TypeLocal(key);
  }

  // Menu I up to the LORD directory's answer.
  static void StartInstall(Process& editor, const std::string& path_keys) {
    editor.TypeLocal("i");
    Answer(editor, "Please enter the path to your main LORD directory:", path_keys);
  }

  static void ExitEditor(Process& editor) {
    Answer(editor, "Your Choice:", "e");
    EXPECT_EQ(editor.WaitForExit(), 0);
    EXPECT_EQ(editor.Console().Row(2), std::string(24, ' ') + "Thank you for using Quorvan's Bar");
    EXPECT_EQ(editor.Console().Row(5), "");
  }

  TempDir root_;
};

TEST_F(ConfigEditor, MenuHeadingAndChoices) {
  auto editor = StartEditor();
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.Row(2), std::string(24, ' ') + "Quorvan's Bar Configuration Editor");
  EXPECT_EQ(screen.Row(3), std::string(20, ' ') + "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  EXPECT_EQ(screen.Foreground(24, 2), 15);
  EXPECT_EQ(screen.Foreground(21, 3), 10);
  EXPECT_EQ(screen.Row(5), std::string(33, ' ') + "(I)nstall Quorvan's Bar");
  EXPECT_EQ(screen.Row(6), std::string(33, ' ') + "(U)ninstall Quorvan's Bar");
  EXPECT_EQ(screen.Row(7), std::string(33, ' ') + "(E)xit");
  EXPECT_EQ(screen.Foreground(34, 5), 10);  // (
  EXPECT_EQ(screen.Foreground(35, 5), 15);  // I
  EXPECT_EQ(screen.Foreground(37, 5), 2);   // nstall
  EXPECT_EQ(screen.Row(10), std::string(33, ' ') + "Your Choice:");
  // The cursor's move may come in a later write than the text.
  editor->WaitUntil([&] { return screen.CursorColumn() == 47 && screen.CursorRow() == 10; });
  EXPECT_EQ(screen.CursorColumn(), 47);
  EXPECT_EQ(screen.CursorRow(), 10);
  // Other keys choose nothing; the choice is echoed as a capital.
  editor->TypeLocal("x7\r");
  editor->TypeLocal("e");
  ASSERT_EQ(editor->WaitForExit(), 0);
  EXPECT_EQ(editor->Console().Row(2), std::string(24, ' ') + "Thank you for using Quorvan's Bar");
}

// Without a terminal the editor writes plain text, each row of its screen a
// line; when its input has ended it says so and ends as the break key does.
TEST_F(ConfigEditor, PlainOutputAndTheEndOfInput) {
  RunOptions options;
  options.argv = {QUORBAR_BINARY, "CONFIG"};
  options.cwd = module_dir();
  options.env = {{"QUORBAR_DRIVE_D", root_.path()}};
  options.console_on_pty = false;
  Process editor(options);
  EXPECT_EQ(editor.WaitForExit(), 255);
  const std::string& out = editor.ConsoleBytes();
  const std::string title = "Quorvan's Bar Configuration Editor";
  const std::string rule = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
  EXPECT_TRUE(out.starts_with("\n" + std::string(24, ' ') + title + std::string(22, ' ') + "\n" +
                              std::string(20, ' ') + rule + std::string(19, ' ') + "\n\n"))
      << out;
  EXPECT_TRUE(out.ends_with("Your Choice: \nThe keyboard input has ended: no key can come.\n"))
      << out;
}

// A module directory on no drive (C: mapped elsewhere) would be written into
// LORD's list as a path that names nothing: the editor says so at once, with
// the setting that would put it on a drive, and writes nothing.
TEST_F(ConfigEditor, ModuleDirectoryOnNoDriveIsRefusedAtOnce) {
  WriteFile(InLord("3RDPARTY.DAT"), CrLf({"D:\\ONE *", "Game One"}));
  RunOptions options;
  options.argv = {QUORBAR_BINARY, "CONFIG"};
  options.cwd = module_dir();
  options.env = {{"QUORBAR_DRIVE_C", lord_dir()}};
  Process editor(options);
  EXPECT_EQ(editor.WaitForExit(), 3);
  const Screen& screen = editor.Console();
  EXPECT_EQ(screen.Row(1), "The current directory lies on no drive (C: is " + lord_dir() + "):")
      << screen.Text();
  EXPECT_EQ(screen.Row(2), "  " + module_dir());
  EXPECT_EQ(screen.Row(4), "  QUORBAR_DRIVE_D=" + module_dir());
  EXPECT_FALSE(screen.Contains("Configuration Editor"));
  EXPECT_FALSE(screen.Contains("Runtime error"));
  EXPECT_EQ(ListDirectory(module_dir()), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf({"D:\\ONE *", "Game One"}));
}

TEST_F(ConfigEditor, InstallAnsweredWithEnter) {
  const std::vector<std::string> old = {"; LORD's list of add-ons", "C:\\LORD\\OTHER.EXE *",
                                        "`2The Other Game", "", "; trailing comment"};
  WriteFile(InLord("3RDPARTY.DAT"), CrLf(old));
  // C:\LORD\, the field's initial text, is the LORD directory.
  auto editor = StartEditor({{"QUORBAR_DRIVE_C", root_.path()}});
  StartInstall(*editor, "");
  ASSERT_TRUE(editor->WaitForConsole(":C:\\LORD\\"));
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Background(2, 6), 1);  // the blue field
  EXPECT_EQ(screen.Background(41, 6), 1);
  EXPECT_EQ(screen.Background(42, 6), 0);
  EXPECT_EQ(screen.Foreground(1, 6), 15);
  editor->TypeLocal("\r");
  Answer(*editor, "<MORE>", " ");
  EXPECT_EQ(screen.Row(8), "That path is valid.");
  EXPECT_EQ(screen.Row(10), "         List of Current IGMs");
  EXPECT_EQ(screen.Row(11), "        -=-=-=-=-=-=-=-=-=-=-=-");
  EXPECT_EQ(screen.Row(12), "          (1) The Other Game");
  EXPECT_EQ(screen.Foreground(25, 12), 2);  // the description's own code
  // The second entry is an empty command line and, as its description, the
  // comment that ends the file (the last line is never skipped).
  EXPECT_EQ(screen.Row(13), "          (2) ; trailing comment");
  EXPECT_EQ(screen.Row(14), "");
  AnswerQuestion(*editor, "the performance of Quorvan's Bar?", "\r");  // Enter is yes
  Answer(*editor, "Please enter the path to your RAM drive:", "\r");   // empty: the root
  AnswerQuestion(*editor, "the daily happenings?", "\r");
  // The list is written once every question is answered, and says so then.
  EXPECT_FALSE(screen.Contains("Adding lines"));
  Answer(*editor, "<MORE>", "");
  int done_row = 1;
  while (done_row < 25 && !screen.Row(done_row).starts_with(" Adding lines")) ++done_row;
  EXPECT_EQ(screen.Row(done_row - 2), " Choice [Y] : Y") << screen.Text();
  EXPECT_EQ(screen.Row(done_row - 1), "");
  EXPECT_EQ(screen.Row(done_row), " Adding lines to 3RDPARTY.DAT file..Done.");
  EXPECT_EQ(screen.Foreground(2, done_row), 2);
  EXPECT_EQ(screen.Foreground(18, done_row), 15);  // 3RDPARTY.DAT
  EXPECT_EQ(screen.Foreground(37, done_row), 10);  // Done.
  EXPECT_EQ(screen.Row(done_row + 2), "Quorvan's Bar is all setup and ready to go.  Have fun!");
  EXPECT_EQ(screen.Row(done_row + 3), "<MORE>");
  editor->TypeLocal(" ");
  ExitEditor(*editor);

  std::vector<std::string> expected = {"C:\\bar\\QUORBAR *", kBarDescription};
  expected.insert(expected.end(), old.begin(), old.end());
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf(expected));
  EXPECT_EQ(ReadFile(InLord("QUORBAR.DAT")), CrLf({"C:\\bar\\", "\\"}));
  EXPECT_EQ(ReadFile(InModule("QUORBAR.DAT")), CrLf({"C:\\LORD\\", "\\"}));
  EXPECT_EQ(ReadFile(InLord("LOGNOW.TXT")), CrLf(kAnnouncement));
}

TEST_F(ConfigEditor, InstallWithTypedPathsAndNoRamDrive) {
  // Comments first, an entry without a description, and a description that
  // differs from the bar's only in case: the bar is not installed yet.
  const std::vector<std::string> old = {
      ";", "; comments",         "D:\\GAMES\\ONE *",          "Game One", "D:\\GAMES\\TWO *",
      "",  "D:\\OLD\\QUORBAR *", "LIVE CHAT IN QUORVAN'S BAR"};
  WriteFile(InLord("3rdparty.dat"), CrLf(old));
  WriteFile(InLord("LOGNOW.TXT"), CrLf({"`2Yesterday's news"}));
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "d:\\lord\r");
  Answer(*editor, "<MORE>", " ");
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(12), "          (1) Game One");
  EXPECT_EQ(screen.Row(13), "          (3) LIVE CHAT IN QUORVAN'S BAR");
  EXPECT_EQ(screen.Foreground(11, 12), 2);   // (
  EXPECT_EQ(screen.Foreground(12, 12), 10);  // 1
  EXPECT_EQ(screen.Foreground(15, 12), 2);   // Game One
  AnswerQuestion(*editor, "the performance of Quorvan's Bar?", "n");
  AnswerQuestion(*editor, "the daily happenings?", "y");
  Answer(*editor, "<MORE>", " ");
  ExitEditor(*editor);

  std::vector<std::string> expected = {"D:\\bar\\QUORBAR *", kBarDescription};
  expected.insert(expected.end(), old.begin(), old.end());
  EXPECT_EQ(ReadFile(InLord("3rdparty.dat")), CrLf(expected));
  EXPECT_FALSE(Exists(InLord("3RDPARTY.DAT")));  // the file keeps its spelling
  EXPECT_EQ(ReadFile(InLord("QUORBAR.DAT")), CrLf({"D:\\bar\\", ""}));
  EXPECT_EQ(ReadFile(InModule("QUORBAR.DAT")), CrLf({"D:\\LORD\\", ""}));
  std::vector<std::string> news = {"`2Yesterday's news"};
  news.insert(news.end(), kAnnouncement.begin(), kAnnouncement.end());
  EXPECT_EQ(ReadFile(InLord("LOGNOW.TXT")), CrLf(news));
}

TEST_F(ConfigEditor, ModuleAtADriveRootAndARamDrive) {
  WriteFile(InLord("3RDPARTY.DAT"), "");
  auto editor = StartEditor({{"QUORBAR_DRIVE_M", module_dir()}});
  StartInstall(*editor, kClearField + "D:\\LORD\\\r");
  Answer(*editor, "<MORE>", " ");
  AnswerQuestion(*editor, "the performance of Quorvan's Bar?", "Y");
  // A hint above the question: a directory of the bar's own, not a shared one.
  ASSERT_TRUE(editor->WaitForConsole("Please enter the path to your RAM drive:"));
  EXPECT_TRUE(editor->Console().Contains(
      "(best a directory of the bar's own that only the BBS's group may write)"));
  Answer(*editor, "Please enter the path to your RAM drive:", "d:\r");
  AnswerQuestion(*editor, "the daily happenings?", "N");
  Answer(*editor, "<MORE>", " ");
  ExitEditor(*editor);

  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf({"M:\\QUORBAR *", kBarDescription}));
  EXPECT_EQ(ReadFile(InLord("QUORBAR.DAT")), CrLf({"M:\\", "D:\\"}));
  EXPECT_EQ(ReadFile(InModule("QUORBAR.DAT")), CrLf({"D:\\LORD\\", "D:\\"}));
  EXPECT_FALSE(Exists(InLord("LOGNOW.TXT")));
}

TEST_F(ConfigEditor, PathWithoutTheListIsNotValid) {
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "d:\\bar\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(8), "That path is not valid.");
  EXPECT_EQ(screen.Foreground(1, 8), 2);
  EXPECT_EQ(screen.Foreground(14, 8), 4);  // not
  EXPECT_EQ(screen.Foreground(18, 8), 2);  // valid
  // The directory is there: the line under it names the list it lacks.
  EXPECT_EQ(screen.Row(9), module_dir() + "/3RDPARTY.DAT: No such file or directory.");
  EXPECT_EQ(screen.Foreground(1, 9), 10);
  EXPECT_EQ(screen.Row(11), "<MORE>");
  editor->TypeLocal("\r");
  ASSERT_TRUE(
      editor->WaitUntil([&] { return screen.Row(10) == std::string(33, ' ') + "Your Choice:"; }));
  ExitEditor(*editor);
  EXPECT_EQ(ListDirectory(lord_dir()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(module_dir()), std::vector<std::string>{});
}

// A RAM drive the nodes could not use is refused at the prompt with what to
// make, and the question comes again: a drive no setting maps, a directory
// that does not exist. A path typed without its backslash gets one. Only the
// answer taken is written.
TEST_F(ConfigEditor, RamDriveThatIsNotThereIsRefusedAtThePrompt) {
  WriteFile(InLord("3RDPARTY.DAT"), "");
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "D:\\LORD\\\r");
  Answer(*editor, "<MORE>", " ");
  Screen& screen = editor->Console();
  const std::string question = "the performance of Quorvan's Bar?";
  AnswerQuestion(*editor, question, "y");
  Answer(*editor, "Please enter the path to your RAM drive:", "q:\\chat\r");
  ASSERT_TRUE(
      editor->WaitForConsole("Q: is not set up: set QUORBAR_DRIVE_Q to its host directory."))
      << screen.Text();
  EXPECT_TRUE(screen.Contains("That path is not valid."));
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), "");  // nothing is written before the last answer
  EXPECT_FALSE(Exists(InLord("QUORBAR.DAT")));
  // Asked again: a directory that is not there.
  ASSERT_TRUE(editor->WaitUntil([&] { return screen.Row(screen.CursorRow()) == " Choice [Y] :"; }))
      << screen.Text();
  editor->TypeLocal("y");
  ASSERT_TRUE(editor->WaitUntil([&] { return screen.Row(screen.CursorRow()).starts_with(":"); }));
  editor->TypeLocal("d:\\nosub\r");
  ASSERT_TRUE(editor->WaitForConsole(root_.path() + "/NOSUB does not exist: create it.", 3000ms))
      << screen.Text();
  EXPECT_FALSE(Exists(InLord("QUORBAR.DAT")));
  ASSERT_TRUE(editor->WaitUntil([&] { return screen.Row(screen.CursorRow()) == " Choice [Y] :"; }));
  editor->TypeLocal("y");
  ASSERT_TRUE(editor->WaitUntil([&] { return screen.Row(screen.CursorRow()).starts_with(":"); }));
  editor->TypeLocal("d:\\lord\r");  // there; without its backslash
  AnswerQuestion(*editor, "the daily happenings?", "n");
  Answer(*editor, "<MORE>", " ");
  ExitEditor(*editor);
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf({"D:\\bar\\QUORBAR *", kBarDescription}));
  EXPECT_EQ(ReadFile(InLord("QUORBAR.DAT")), CrLf({"D:\\bar\\", "D:\\LORD\\"}));
  EXPECT_EQ(ReadFile(InModule("QUORBAR.DAT")), CrLf({"D:\\LORD\\", "D:\\LORD\\"}));
}

// A LORD directory on a drive no setting maps: refused as ever, with the
// setting to make, and nothing is written.
TEST_F(ConfigEditor, LordDirectoryOnAnUnmappedDriveNamesTheSetting) {
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "q:\\lord\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(8), "That path is not valid.");
  EXPECT_EQ(screen.Row(9), "Q: is not set up: set QUORBAR_DRIVE_Q to its host directory.");
  editor->TypeLocal("\r");
  ExitEditor(*editor);
  EXPECT_EQ(ListDirectory(lord_dir()), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(module_dir()), std::vector<std::string>{});
}

TEST_F(ConfigEditor, AlreadyInstalledShowsTheStopScreen) {
  const std::string list = CrLf({"; top", "D:\\ONE *", "Game One", "D:\\bar\\QUORBAR *",
                                 kBarDescription, "D:\\AFTER *", "Game After"});
  WriteFile(InLord("3RDPARTY.DAT"), list);
  WriteFile(InModule("QUORBAR.dat"), CrLf({"D:\\LORD\\", ""}));
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "d:\\lord\\\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(12), "          (1) Game One");
  EXPECT_EQ(screen.Row(13), "          (2) Live Chat In Quorvan's Bar");
  EXPECT_EQ(screen.Row(14), "");
  EXPECT_EQ(screen.Row(15), "           STOP!");
  EXPECT_EQ(screen.Row(16), "         -=-=-=-");
  EXPECT_EQ(screen.Row(18), "  The Quorvan's Bar is already installed.");
  EXPECT_EQ(screen.Row(20), "<MORE>");
  EXPECT_FALSE(screen.Contains("Game After"));
  EXPECT_EQ(screen.Foreground(12, 15), 15);
  editor->TypeLocal("q");
  ExitEditor(*editor);
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), list);
  EXPECT_EQ(ListDirectory(lord_dir()), std::vector<std::string>{"3RDPARTY.DAT"});
  EXPECT_EQ(ListDirectory(module_dir()), std::vector<std::string>{"QUORBAR.dat"});
}

// An install an older editor left half done: this module's entry at the top
// of LORD's list, and no QUORBAR.dat in the module directory or in LORD's.
// I stops, and says how to mend it; U, given LORD's directory, takes out
// exactly the entry's two lines and says so (another directory's bar stays);
// then I installs.
TEST_F(ConfigEditor, HalfInstallIsMendedFromTheMenu) {
  const std::vector<std::string> others = {"; top", "D:\\ONE *", "Game One", "D:\\OTHER\\QUORBAR *",
                                           "Other board's bar"};
  std::vector<std::string> half = {"d:\\BAR\\quorbar *", kBarDescription};
  half.insert(half.end(), others.begin(), others.end());
  WriteFile(InLord("3RDPARTY.DAT"), CrLf(half));
  auto editor = StartEditor();
  Screen& screen = editor->Console();
  StartInstall(*editor, kClearField + "d:\\lord\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  EXPECT_EQ(screen.Row(14), "           STOP!");
  EXPECT_EQ(screen.Row(17), "  The Quorvan's Bar is already installed.");
  EXPECT_EQ(screen.Row(18), "  D:\\bar\\QUORBAR.dat is missing:");
  EXPECT_EQ(screen.Row(19), "  choose U to remove the bar's entry, then install again.");
  EXPECT_EQ(screen.Foreground(3, 18), 10);
  EXPECT_EQ(screen.Row(21), "<MORE>");
  editor->TypeLocal(" ");
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf(half));

  Answer(*editor, "Your Choice:", "u");
  Answer(*editor, "[N]?", "y");
  Answer(*editor, "Please enter the path to your main LORD directory:", kClearField + "d:\\lord\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  EXPECT_EQ(screen.Row(8), "Unable to locate the 3RDPARTY.DAT file.");
  EXPECT_EQ(screen.Row(9),
            "D:\\bar\\QUORBAR.dat is missing: give LORD's directory to remove the bar's entry.");
  EXPECT_EQ(screen.Row(14),
            "Removed the bar's entry d:\\BAR\\quorbar * from D:\\LORD\\3RDPARTY.DAT.")
      << screen.Text();
  EXPECT_EQ(screen.Foreground(1, 14), 2);
  EXPECT_EQ(screen.Row(16), "<MORE>");
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf(others));
  EXPECT_EQ(ListDirectory(lord_dir()), std::vector<std::string>{"3RDPARTY.DAT"});
  editor->TypeLocal(" ");

  StartInstall(*editor, kClearField + "d:\\lord\r");
  Answer(*editor, "<MORE>", " ");
  AnswerQuestion(*editor, "the performance of Quorvan's Bar?", "n");
  AnswerQuestion(*editor, "the daily happenings?", "n");
  Answer(*editor, "Have fun!", "");
  Answer(*editor, "<MORE>", " ");
  ExitEditor(*editor);
  std::vector<std::string> installed = {"D:\\bar\\QUORBAR *", kBarDescription};
  installed.insert(installed.end(), others.begin(), others.end());
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf(installed));
  EXPECT_EQ(ReadFile(InModule("QUORBAR.DAT")), CrLf({"D:\\LORD\\", ""}));
}

// A mistyped LORD directory was not found: the line under "not valid" says
// to check the path, never to create a LORD directory.
TEST_F(ConfigEditor, MistypedLordDirectoryIsToBeChecked) {
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "d:\\lrod\\\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(8), "That path is not valid.");
  EXPECT_EQ(screen.Row(9), root_.path() + "/LROD was not found: check the path.");
  EXPECT_EQ(screen.Foreground(1, 9), 10);
  EXPECT_FALSE(screen.Contains("create"));
  editor->TypeLocal(" ");
  ExitEditor(*editor);
  EXPECT_EQ(ListDirectory(root_.path()), (std::vector<std::string>{"bar", "lord"}));
}

TEST_F(ConfigEditor, UninstallGivesBackTheOldList) {
  const std::string old = CrLf({"; LORD add-ons", "", "D:\\ONE *", "Game One"});
  WriteFile(InLord("3RDPARTY.DAT"), old);
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "d:\\lord\r");
  Answer(*editor, "<MORE>", " ");
  AnswerQuestion(*editor, "the performance of Quorvan's Bar?", "n");
  AnswerQuestion(*editor, "the daily happenings?", "y");
  Answer(*editor, "<MORE>", " ");
  ASSERT_TRUE(Exists(InLord("QUORBAR.DAT")));
  const std::string installed = ReadFile(InLord("3RDPARTY.DAT"));

  // Enter means no: the menu comes back at once and nothing changes.
  Answer(*editor, "Your Choice:", "u");
  Answer(*editor, "Are you sure you want to uninstall Quorvan's Bar [N]?", "\r");
  ASSERT_TRUE(editor->WaitForConsole("Your Choice:"));
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), installed);

  editor->TypeLocal("U");
  Answer(*editor, "[N]?", "x");
  editor->TypeLocal("y");
  Answer(*editor, "<MORE>", "");
  Screen& screen = editor->Console();
  EXPECT_EQ(screen.Row(5), "Are you sure you want to uninstall Quorvan's Bar [N]?Y");
  EXPECT_EQ(screen.Row(7), "Stripping lines from the 3RDPARTY.DAT file....Done.");
  EXPECT_EQ(screen.Row(9), "Removing configuration files...Done.");
  EXPECT_EQ(screen.Row(11), "<MORE>");
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), old);
  EXPECT_FALSE(Exists(InLord("QUORBAR.DAT")));
  EXPECT_FALSE(Exists(InModule("QUORBAR.DAT")));
  EXPECT_TRUE(Exists(InLord("LOGNOW.TXT")));

  // A second run finds no QUORBAR.dat in the module directory, says which
  // file that is, and looks for this module's entry in the LORD directory
  // it is given: there is none, and nothing changes.
  editor->TypeLocal(" ");
  Answer(*editor, "Your Choice:", "u");
  Answer(*editor, "[N]?", "y");
  ASSERT_TRUE(editor->WaitForConsole("Please enter the path to your main LORD directory:"));
  EXPECT_EQ(screen.Row(8), "Unable to locate the 3RDPARTY.DAT file.");
  EXPECT_EQ(screen.Foreground(1, 8), 4);
  EXPECT_EQ(screen.Row(9),
            "D:\\bar\\QUORBAR.dat is missing: give LORD's directory to remove the bar's entry.");
  EXPECT_EQ(screen.Foreground(1, 9), 10);
  editor->TypeLocal(kClearField + "d:\\lord\r");
  ASSERT_TRUE(editor->WaitForConsole("<MORE>"));
  EXPECT_EQ(screen.Row(14),
            "D:\\LORD\\3RDPARTY.DAT holds no entry D:\\bar\\QUORBAR *: nothing was changed.")
      << screen.Text();
  EXPECT_EQ(screen.Row(16), "<MORE>");
  editor->TypeLocal(" ");
  ExitEditor(*editor);
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), old);
  EXPECT_EQ(ListDirectory(lord_dir()), (std::vector<std::string>{"3RDPARTY.DAT", "LOGNOW.TXT"}));
}

// Other modules' lines are kept byte for byte through an install and an
// uninstall: a line of 300 characters, LF and CR line ends, a Ctrl-Z and what
// follows it. Run as root, the list keeps its owner, group and mode.
TEST_F(ConfigEditor, OtherModulesLinesAreKeptByteForByte) {
  const std::string old = "; list\r\nD:\\LONG *\r\n" + std::string(300, 'L') +
                          "\r\nD:\\LF *\nGame LF\r" +
                          "D:\\LAST *\r\nGame Last\r\n\x1A"
                          "kept after the mark\r\n";
  WriteFile(InLord("3RDPARTY.DAT"), old);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(InLord("3RDPARTY.DAT").c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(::chmod(InLord("3RDPARTY.DAT").c_str(), 0660), 0);
  auto editor = StartEditor();
  StartInstall(*editor, kClearField + "d:\\lord\r");
  Answer(*editor, "<MORE>", " ");
  AnswerQuestion(*editor, "the performance of Quorvan's Bar?", "n");
  AnswerQuestion(*editor, "the daily happenings?", "n");
  Answer(*editor, "<MORE>", " ");
  ASSERT_TRUE(editor->WaitForConsole("Your Choice:"));
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf({"D:\\bar\\QUORBAR *", kBarDescription}) + old);
  Answer(*editor, "Your Choice:", "u");
  Answer(*editor, "[N]?", "y");
  Answer(*editor, "<MORE>", " ");
  ExitEditor(*editor);
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), old);
  struct stat st {};
  ASSERT_EQ(::stat(InLord("3RDPARTY.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(ListDirectory(lord_dir()), std::vector<std::string>{"3RDPARTY.DAT"});
}

TEST_F(ConfigEditor, UninstallRemovesTheLastMarkedLine) {
  struct Case {
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      // Two command lines hold QUORBAR: the later one and the line after it go.
      {{"D:\\A\\QUORBAR *", "First", "X *", "Game X", "D:\\bar\\QUORBAR *", kBarDescription, "Y *",
        "Game Y"},
       {"D:\\A\\QUORBAR *", "First", "X *", "Game X", "Y *", "Game Y"}},
      // The marked line is the last: only it goes.
      {{"X *", "Game X", "D:\\bar\\QUORBAR *"}, {"X *", "Game X"}},
  };
  for (const Case& c : cases) {
    WriteFile(InLord("3RDPARTY.DAT"), CrLf(c.before));
    WriteFile(InModule("QUORBAR.dat"), CrLf({"D:\\LORD\\", ""}));
    WriteFile(InLord("QUORBAR.dat"), CrLf({"D:\\bar\\", ""}));
    auto editor = StartEditor();
    editor->TypeLocal("u");
    Answer(*editor, "[N]?", "y");
    Answer(*editor, "<MORE>", " ");
    ExitEditor(*editor);
    EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf(c.after));
    EXPECT_EQ(ListDirectory(lord_dir()), std::vector<std::string>{"3RDPARTY.DAT"});
    EXPECT_EQ(ListDirectory(module_dir()), std::vector<std::string>{});
  }
}

TEST_F(ConfigEditor, UninstallWithoutAnEntryEndsTheProgram) {
  const std::string list = CrLf({"X *", "Game X"});
  WriteFile(InLord("3RDPARTY.DAT"), list);
  WriteFile(InModule("QUORBAR.dat"), CrLf({"D:\\LORD\\", ""}));
  auto editor = StartEditor();
  editor->TypeLocal("u");
  Answer(*editor, "[N]?", "Y");
  ASSERT_EQ(editor->WaitForExit(), 0);
  // The message follows the step's text on its row and wraps at column 80.
  const std::string shown =
      "Stripping lines from the 3RDPARTY.DAT file....Quorvan's Bar has not been installed yet!";
  EXPECT_EQ(editor->Console().Row(7) + editor->Console().Row(8), shown);
  EXPECT_EQ(ReadFile(InLord("3RDPARTY.DAT")), list);
  EXPECT_TRUE(Exists(InModule("QUORBAR.dat")));
}

TEST_F(ConfigEditor, UninstallWithTheListGoneIsARunTimeError) {
  WriteFile(InModule("QUORBAR.dat"), CrLf({"D:\\LORD\\", ""}));
  auto editor = StartEditor();
  editor->TypeLocal("u");
  Answer(*editor, "[N]?", "y");
  ASSERT_EQ(editor->WaitForExit(), 2);
  EXPECT_TRUE(editor->Console().Contains("Runtime error 2 at ")) << editor->Console().Text();
  EXPECT_TRUE(Exists(InModule("QUORBAR.dat")));
}

// Every file operation of an installation made to fail in turn: LORD's list
// is always either the old one or the whole new one, no temporary file is
// left, and a failure that is not the tested open of the list is a run-time
// error whose report names the file whose operation failed.
TEST_F(ConfigEditor, AFailureNeverLeavesAHalfWrittenList) {
  const std::vector<std::string> old = {"; list", "D:\\ONE *", "Game One", "D:\\TWO *", "Game Two"};
  std::vector<std::string> installed = {"D:\\bar\\QUORBAR *", kBarDescription};
  installed.insert(installed.end(), old.begin(), old.end());
  // Menu I, the path, <MORE>, no RAM drive, announce, <MORE>, exit.
  const std::string keys = "i" + kClearField + "d:\\lord\r nY e";
  struct End {
    int code;
    std::string console;
  };
  auto run = [&](const std::string& fault, const std::string& count_file) {
    WriteFile(InLord("3RDPARTY.DAT"), CrLf(old));
    for (const std::string& name : {InLord("QUORBAR.DAT"), InModule("QUORBAR.DAT")}) {
      std::filesystem::remove(name);
    }
    RunOptions options;
    options.argv = {QUORBAR_BINARY, "CONFIG"};
    options.cwd = module_dir();
    options.env = {{"QUORBAR_DRIVE_D", root_.path()}};
    if (!fault.empty()) options.env["QUORBAR_FAIL_FILE_OP"] = fault;
    if (!count_file.empty()) options.env["QUORBAR_COUNT_FILE_OPS"] = count_file;
    options.console_on_pty = false;
    options.stdin_bytes = keys;
    Process editor(options);
    const int code = editor.WaitForExit(20000ms);
    return End{code, editor.ConsoleBytes()};
  };
  const std::string count_file = root_ / "count";
  ASSERT_EQ(run("", count_file).code, 0);
  ASSERT_EQ(ReadFile(InLord("3RDPARTY.DAT")), CrLf(installed));
  const int operations = std::stoi(ReadFile(count_file));
  ASSERT_GT(operations, 5);
  int untouched = 0;
  const std::string fault_count_file = root_ / "fault-count";
  const std::regex report(
      "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r?\nFile: ([^\r\n]*)\r?\n");
  for (int n = 1; n <= operations; ++n) {
    const End end = run(std::to_string(n) + ":101", fault_count_file);
    const int code = end.code;
    // The rewrite's temporary file never stays behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("."))
          << "operation " << n << ": " << entry.path();
    }
    const std::string list = ReadFile(InLord("3RDPARTY.DAT"));
    EXPECT_TRUE(list == CrLf(old) || list == CrLf(installed)) << "operation " << n << ":\n" << list;
    // LORD lists the bar only once both copies of its configuration are in
    // place, so a failure never leaves an entry that U cannot follow.
    if (list == CrLf(installed)) {
      EXPECT_EQ(ReadFile(InLord("QUORBAR.DAT")), CrLf({"D:\\bar\\", ""})) << "operation " << n;
      EXPECT_EQ(ReadFile(InModule("QUORBAR.DAT")), CrLf({"D:\\LORD\\", ""})) << "operation " << n;
    }
    // A failed replacement leaves no temporary file, whatever the end.
    for (const std::string& name : ListDirectory(lord_dir())) {
      EXPECT_TRUE(name == "3RDPARTY.DAT" || name == "QUORBAR.DAT" || name == "LOGNOW.TXT")
          << "operation " << n << ": " << name;
    }
    // Only the tested open of the list ("not valid") lets the editor go on
    // to its exit with the list untouched; every other failure ends the
    // program with the code.
    EXPECT_TRUE(code == 101 || code == 0) << "operation " << n << ": " << code;
    // The report names the file whose operation was made to fail (the count
    // file's second line).
    if (code == 101) {
      const std::string counted = ReadFile(fault_count_file);
      const std::string failed_file = counted.substr(counted.find('\n') + 1);
      std::smatch named;
      ASSERT_TRUE(std::regex_search(end.console, named, report)) << "operation " << n << ":\n"
                                                                 << end.console;
      EXPECT_EQ(named[1].str() + "\n", failed_file) << "operation " << n;
    }
    if (list == CrLf(old) && code == 0) ++untouched;
  }
  EXPECT_EQ(untouched, 1);
}

// Every file under a directory, by its path below it, with its bytes (a
// directory as "<dir>"), so a test can tell that nothing at all changed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    files[name] = entry.is_directory() ? "<dir>" : ReadFile(entry.path().string());
  }
  return files;
}

// An installation stopped at any of its questions, whichever way it stops,
// leaves every file as it was: nothing is written before the last answer.
enum class Stop { kEndOfInput, kBreakKey, kKilled };

struct StopCase {
  const char* question;
  std::string keys;      // from the menu to the question (a path partly typed)
  std::string shown;     // on screen once the editor waits there
  std::string at_field;  // what the cursor's row starts with then
  Stop stop;
};

std::string StopName(Stop stop) {
  switch (stop) {
    case Stop::kEndOfInput:
      return "EndOfInput";
    case Stop::kBreakKey:
      return "BreakKey";
    case Stop::kKilled:
      return "Killed";
  }
  return "";
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.question << "_" << StopName(c.stop); }

std::vector<StopCase> StopCases() {
  const std::string lord = "i" + kClearField + "d:\\lo";
  const std::string listing = lord + "rd\r";
  const std::string ram = listing + " ";
  const std::string ram_path = ram + "y" + "d:\\ch";
  const std::string announce = ram_path + "at\r";
  struct Question {
    const char* name;
    std::string keys, shown, at_field;
  };
  const Question questions[] = {
      {"LordDirectory", lord, "Please enter the path to your main LORD directory:", ":d:\\lo"},
      {"ListingPause", listing, "List of Current IGMs", "<MORE>"},
      {"RamDrive", ram, "the performance of Quorvan's Bar?", " Choice [Y] :"},
      {"RamDrivePath", ram_path, "Please enter the path to your RAM drive:", ":d:\\ch"},
      {"Announcement", announce, "the daily happenings?", " Choice [Y] :"},
  };
  std::vector<StopCase> cases;
  for (const Question& q : questions) {
    for (Stop stop : {Stop::kEndOfInput, Stop::kBreakKey, Stop::kKilled}) {
      cases.push_back({q.name, q.keys, q.shown, q.at_field, stop});
    }
  }
  return cases;
}

class InstallStopped : public ConfigEditor, public ::testing::WithParamInterface<StopCase> {};

TEST_P(InstallStopped, LeavesEveryFileAsItWas) {
  const StopCase& c = GetParam();
  WriteFile(InLord("3RDPARTY.DAT"), CrLf({"; list", "D:\\ONE *", "Game One"}));
  WriteFile(InLord("LOGNOW.TXT"), CrLf({"`2Yesterday's news"}));
  std::filesystem::create_directory(root_ / "chat");
  const std::map<std::string, std::string> before = Snapshot(root_.path());

  RunOptions options;
  options.argv = {QUORBAR_BINARY, "CONFIG"};
  options.cwd = module_dir();
  options.env = {{"QUORBAR_DRIVE_D", root_.path()}};
  if (c.stop == Stop::kEndOfInput) {
    options.console_on_pty = false;
    options.stdin_bytes = c.keys;
    Process editor(options);
    EXPECT_EQ(editor.WaitForExit(), 255);
    const std::string& out = editor.ConsoleBytes();
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("The keyboard input has ended: no key can come.\n")) << out;
  } else {
    Process editor(options);
    ASSERT_TRUE(editor.WaitForConsole("Your Choice:"));
    editor.TypeLocal(c.keys);
    Screen& screen = editor.Console();
    ASSERT_TRUE(editor.WaitUntil([&] {
      return screen.Contains(c.shown) && screen.Row(screen.CursorRow()).starts_with(c.at_field);
    })) << screen.Text();
    if (c.stop == Stop::kBreakKey) {
      editor.TypeLocal("\x03");
      EXPECT_EQ(editor.WaitForExit(), 255);
    } else {
      editor.Signal(SIGKILL);
      EXPECT_EQ(editor.WaitForExit(), 128 + SIGKILL);
    }
  }
  EXPECT_EQ(Snapshot(root_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(AtEachQuestion, InstallStopped, ::testing::ValuesIn(StopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& param_info) {
                           return std::string(param_info.param.question) + "_" +
                                  StopName(param_info.param.stop);
                         });

}  // namespace
}  // namespace e2e
