// lordsim: stands in for the host game LORD in the demo and the tests. It
// lays out a LORD directory, puts players online on nodes and into the bar,
// writes a BBS drop file for a remote caller, and starts QUORBAR for a node
// the way LORD does: from LORD's directory, with the node number first.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "chatfiles/chat_directory.h"
#include "tools/lordsim/bbs_front.h"
#include "tools/lordsim/lord_files.h"

namespace qb::lordsim {
namespace {

constexpr std::string_view kUsageHead = R"(usage: lordsim COMMAND DIR [options]

Stands in for LORD: writes LORD's files in the LORD directory DIR and starts
QUORBAR there. Text files end their lines in CR LF. NODE is a node number as
LORD passes it ("1", "01" and "150" name different files); RECORD is a player
number (a record of PLAYER.DAT, from 0).

)";

// The literal opens with a line break, which leaves a blank line between the last command's text
// and the exit codes when PrintUsage joins the pieces.
constexpr std::string_view kUsageTail = R"(
Exit code 0 on success, 1 when a file cannot be written, 2 on bad usage.
)";

// The command line split up by Parse, before any value is checked. When error is not empty the
// other members may be half filled, so Main looks at error before it builds a Command from them.
struct Arguments {
  std::string dir;
  std::map<std::string, std::string> values;
  std::vector<std::string> lines;  // every --line
  std::vector<std::string> rest;   // after --
  std::string error;
};

// Options that stand alone; every other option takes a value.
bool IsFlag(const std::string& name) { return name == "clean" || name == "rip" || name == "fairy"; }

// Whether name is one of the blank-separated words of options.
bool Takes(std::string_view options, std::string_view name) {
  // Compares whole words, cutting one off the front per turn: with options "node record" and name
  // "record", "node" fails, the view shrinks to "record", and that matches. At the last word blank
  // is npos, for which substr gives the rest of the text. An empty list takes nothing.
  while (!options.empty()) {
    const std::size_t blank = options.find(' ');
    if (options.substr(0, blank) == name) return true;
    if (blank == std::string_view::npos) break;
    options.remove_prefix(blank + 1);
  }
  return false;
}

// The arguments after the command; an option the command does not take is
// an error naming it.
Arguments Parse(int argc, char** argv, std::string_view command, std::string_view options) {
  Arguments args;
  // argv[0] is the program and argv[1] the command, so the options and the directory start at 2.
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    // This test has to come before the prefix test below, since "--" itself begins with "--". What
    // follows is kept word for word, so QUORBAR can be given options that lordsim does not know.
    if (word == "--") {
      args.rest.assign(argv + i + 1, argv + argc);
      break;
    }
    // rfind with position 0 can match only at the start of the word, so this asks for a prefix. A
    // word with a single dash is therefore taken as the directory.
    if (word.rfind("--", 0) != 0) {
      if (!args.dir.empty()) {
        args.error = "unexpected argument " + word;
        return args;
      }
      args.dir = word;
      continue;
    }
    std::string name = word.substr(2), value;
    // Only the first '=' splits, so a value may contain more of them: "--line=A=B" gives the name
    // "line" and the value "A=B". The value is copied out before resize cuts it off the name.
    std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (!Takes(options, name)) {
      args.error = std::string(command) + " takes no option --" + name;
      return args;
    }
    if (equals == std::string::npos && IsFlag(name)) {
      value = "yes";
    } else if (equals == std::string::npos) {
      if (i + 1 >= argc) {
        args.error = "--" + name + " needs a value";
        return args;
      }
      // The next word is the value whatever it looks like. "--minutes -5" thus reaches the range
      // check in Command::Number instead of being read as an option.
      value = argv[++i];
    }
    // Repeated --line options pile up in the order given and never enter values, so Has("line")
    // stays false. For every other option the last one given wins.
    if (name == "line")
      args.lines.push_back(value);
    else
      args.values[name] = value;
  }
  if (args.dir.empty()) args.error = "the LORD directory is missing";
  return args;
}

// For errors found before the command has touched a file. It returns the exit code, so a caller
// can write "return Usage(...)".
int Usage(const std::string& error) {
  std::fprintf(stderr, "lordsim: %s\nTry: lordsim --help\n", error.c_str());
  return 2;
}

// Turns the result of the functions in lord_files.h, where an empty string means success, into an
// exit code.
int Done(const std::string& error) {
  if (error.empty()) return 0;
  std::fprintf(stderr, "lordsim: %s\n", error.c_str());
  return 1;
}

// Gives a command typed access to its options and gathers the errors. The accessors return
// something usable even after an error, so a command first reads all its options and then tests
// error() once; it must do so before it writes a file or uses a value.
class Command {
 public:
  explicit Command(Arguments args) : args_(std::move(args)) {}

  const std::string& dir() const { return args_.dir; }
  const Arguments& args() const { return args_; }
  // Presence is what counts, not the value: an option given with an empty value is present, and
  // Text then returns the empty string and not the fallback.
  bool Has(const std::string& name) const { return args_.values.count(name) != 0; }
  std::string Text(const std::string& name, const std::string& fallback = {}) const {
    auto it = args_.values.find(name);
    return it == args_.values.end() ? fallback : it->second;
  }
  // A whole number in [low, high]; notes an error otherwise.
  long Number(const std::string& name, long fallback, long low, long high) {
    // The fallback is not held to the range, which lets Record use -1 for an option that was not
    // given.
    if (!Has(name)) return fallback;
    std::string text = Text(name);
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old value would make a good number
    // look bad.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // An empty text needs its own test, because strtol would return 0 with end at the terminator,
    // as if it had read a number. The test of *end refuses trailing text such as "5x".
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
      Fail("--" + name + " wants a number from " + std::to_string(low) + " to " +
           std::to_string(high));
      return fallback;
    }
    return value;
  }
  // A node number as typed: digits only, kept as text.
  std::string Node() {
    std::string node = Text("node");
    // A missing --node gives an empty text and fails here too, so callers need no Require("node").
    // One to three digits pass, and leading zeros stay: "01" and "1" lead to different INFO files.
    if (node.empty() || node.size() > 3 ||
        node.find_first_not_of("0123456789") != std::string::npos) {
      Fail("--node wants a node number (digits)");
    }
    return node;
  }
  // Returns -1 without an error when --record is absent. Callers therefore also call
  // Require("record"); without it they would go on to a name such as OUT.-1.
  int Record() { return static_cast<int>(Number("record", -1, 0, 999)); }
  void Require(const std::string& name) {
    if (!Has(name)) Fail("--" + name + " is missing");
  }
  void Fail(const std::string& error) {
    // Keeps the first error only, so the message follows the order in which a command reads its
    // options.
    if (error_.empty()) error_ = error;
  }
  const std::string& error() const { return error_; }

 private:
  Arguments args_;
  std::string error_;
};

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined gives false.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Init(Command& c) {
  long nodes = c.Number("nodes", 2, 1, kPresenceNodes);
  if (!c.error().empty()) return Usage(c.error());
  // An existing directory is accepted and its files are written anew. mkdir makes only the last
  // part of the path, so the parent must exist.
  if (!IsDirectory(c.dir()) && mkdir(c.dir().c_str(), 0755) != 0) {
    return Done("cannot create " + c.dir() + ": " + std::strerror(errno));
  }
  // Has to come after mkdir, since DosDirectory returns an empty string for a host directory that
  // does not exist.
  std::string lord = DosDirectory(c.dir());
  std::string module = DosDirectory(c.Text("module", c.dir()));
  // An empty data means two things: without --data it is the empty second line of QUORBAR.dat,
  // with --data it means the directory was not found. The Has test below tells them apart.
  std::string data = c.Has("data") ? DosDirectory(c.Text("data")) : std::string();
  if (module.empty()) return Done("the module directory " + c.Text("module") + " does not exist");
  if (c.Has("data") && data.empty())
    return Done("the data directory " + c.Text("data") + " does not exist");

  // No bytes means no records. Running init again on a directory in use therefore drops every
  // player name written there.
  std::string error = WriteBinaryFile(c.dir(), "PLAYER.DAT", {});
  // The error in the condition ends the loop at the first failed write, and the steps below are
  // then skipped. Files written up to that point stay. The names carry no leading zero: NODE1.DAT,
  // not NODE01.DAT.
  for (long node = 1; node <= nodes && error.empty(); ++node) {
    error = WriteNodeFile(c.dir(), std::to_string(node), NodeSettings{});
  }
  if (error.empty()) {
    error = WriteTextFile(
        c.dir(), "3RDPARTY.DAT",
        {"; Add-on modules: a command line (* is the node number), then the line shown for it.",
         lord + "DICE\\DICE *", "`2Wager At The Dice Table"});
  }
  if (error.empty()) error = WriteTextFile(c.dir(), "QUORBAR.dat", {module, data});
  return Done(error);
}

int Player(Command& c) {
  int record = c.Record();
  c.Require("record");
  c.Require("name");
  if (!c.error().empty()) return Usage(c.error());
  return Done(WritePlayer(c.dir(), record, c.Text("name")));
}

// Serves both online and visit, the latter with also_enter set. The table lets visit take neither
// --rip, --fairy nor --minutes, so a visit has both flags off and 60 minutes.
int Online(Command& c, bool also_enter) {
  OnlineSettings s;
  s.node = c.Node();
  s.record = c.Record();
  c.Require("record");
  s.clean = c.Has("clean");
  s.rip = c.Has("rip");
  s.fairy = c.Has("fairy");
  s.minutes = static_cast<int>(c.Number("minutes", 60, 0, 32767));
  if (also_enter) c.Require("name");
  if (!c.error().empty()) return Usage(c.error());
  // The order is player record, INFO, then OUT, each step only if the one before succeeded. A
  // player is thus never shown in the bar by a visit whose INFO file could not be written.
  if (also_enter) {
    if (std::string error = WritePlayer(c.dir(), s.record, c.Text("name")); !error.empty())
      return Done(error);
  }
  // With online, a given --name goes into INFO.<node> alone and PLAYER.DAT keeps what it has.
  // Without it the record must already exist.
  if (c.Has("name")) {
    s.name = c.Text("name");
  } else if (!ReadPlayerName(c.dir(), s.record, s.name)) {
    return Done("PLAYER.DAT has no record " + std::to_string(s.record) +
                " (write it with lordsim player)");
  }
  std::string error = WriteInfoFile(c.dir(), s);
  if (error.empty() && also_enter) {
    error = WriteTextFile(c.dir(), "OUT." + std::to_string(s.record), {kBarTitle});
  }
  return Done(error);
}

// Neither PLAYER.DAT nor an INFO file is consulted, so a test can put any record from 0 to 999
// into the bar.
int Enter(Command& c) {
  int record = c.Record();
  c.Require("record");
  if (!c.error().empty()) return Usage(c.error());
  return Done(
      WriteTextFile(c.dir(), "OUT." + std::to_string(record), {c.Text("title", kBarTitle)}));
}

int Leave(Command& c) {
  int record = c.Record();
  c.Require("record");
  if (!c.error().empty()) return Usage(c.error());
  // An absent file is no error to RemoveFile, so leave may be repeated.
  return Done(RemoveFile(c.dir(), "OUT." + std::to_string(record)));
}

int Offline(Command& c) {
  std::string node = c.Node();
  if (!c.error().empty()) return Usage(c.error());
  // The node is used as typed: "01" removes INFO.01 and leaves INFO.1 alone. OUT.<record> stays as
  // well; leave removes that one.
  return Done(RemoveFile(c.dir(), "INFO." + node));
}

// Serves both node and remote. They differ in where the BBSTYPE word comes from and in whether a
// drop directory is always written.
int Node(Command& c, bool remote) {
  std::string node = c.Node();
  NodeSettings s;
  if (remote) {
    std::string kind = c.Text("kind", "doorsys");
    if (kind != "doorsys" && kind != "dorinfo") c.Fail("--kind is doorsys or dorinfo");
    s.bbs_type = kind == "dorinfo" ? "RBBS" : "DOORSYS";
  } else {
    s.bbs_type = c.Text("type", "LOCAL");
  }
  if (!c.error().empty()) return Usage(c.error());
  // A remote caller always gets a BBSDROP, by default DIR itself, where dropfile given the same
  // DIR puts its file. A local node gets one only on request.
  if (remote || c.Has("drop")) {
    s.drop_dir = DosDirectory(c.Text("drop", c.dir()));
    if (s.drop_dir.empty())
      return Done("the drop file directory " + c.Text("drop", c.dir()) + " does not exist");
  }
  // Only the node command takes --line, so this is empty for remote.
  s.extra = c.args().lines;
  return Done(WriteNodeFile(c.dir(), node, s));
}

int DropFile(Command& c) {
  DropSettings s;
  s.kind = c.Text("kind", "doorsys");
  if (s.kind != "doorsys" && s.kind != "dorinfo") c.Fail("--kind is doorsys or dorinfo");
  s.com = static_cast<int>(c.Number("com", 1, 0, 8));
  s.baud = c.Number("baud", 38400, 0, 1000000);
  // A BBS may give more than the door's field holds ("unlimited" time).
  s.minutes = static_cast<int>(c.Number("minutes", 60, 0, 999999));
  s.security = static_cast<int>(c.Number("security", 10, 0, 32767));
  s.graphics = c.Text("graphics");
  c.Require("name");
  s.name = c.Text("name");
  // Node() reports an error when the option is absent, so it is called only when --node was given;
  // otherwise the default "1" of DropSettings stands.
  if (c.Has("node")) s.node = c.Node();
  if (!c.error().empty()) return Usage(c.error());
  return Done(WriteDropFile(c.dir(), s));
}

// The QUORBAR built with this lordsim, else the one beside it.
std::string DefaultQuorbar() {
#ifdef LORDSIM_QUORBAR
  // The path is fixed at build time, so it is tested at run time; if nothing executable is there,
  // the search goes on beside lordsim.
  if (access(LORDSIM_QUORBAR, X_OK) == 0) return LORDSIM_QUORBAR;
#endif
  char self[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "QUORBAR";
  std::string path(self, static_cast<std::size_t>(length));
  // The +1 keeps the slash: /opt/demo/lordsim gives /opt/demo/ and then /opt/demo/QUORBAR.
  return path.substr(0, path.rfind('/') + 1) + "QUORBAR";
}

// --quorbar PATH, else the default. A relative path names a file from where
// lordsim was started, not from DIR.
std::string QuorbarProgram(const Command& c) {
  std::string program = c.Text("quorbar", DefaultQuorbar());
  // Started in /home/demo, "out/QUORBAR" becomes /home/demo/out/QUORBAR. Should getcwd fail, the
  // path stays relative.
  if (program.find('/') != std::string::npos && program[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) program = std::string(here) + "/" + program;
  }
  return program;
}

int Run(Command& c) {
  std::string node = c.Node();
  if (!c.error().empty()) return Usage(c.error());
  // Must come before chdir, because a relative path is completed with the current directory, which
  // chdir changes to DIR.
  std::string program = QuorbarProgram(c);
  if (chdir(c.dir().c_str()) != 0)
    return Done("cannot enter " + c.dir() + ": " + std::strerror(errno));
  std::vector<std::string> words = {program, node};
  words.insert(words.end(), c.args().rest.begin(), c.args().rest.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // argv points into the strings of words, so words must neither change nor go away between here
  // and execv.
  for (std::string& word : words) argv.push_back(word.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  // On success this does not return: QUORBAR takes over the process, with its terminal, and its
  // exit code is what the caller of lordsim sees. The lines below run only on failure.
  execv(program.c_str(), argv.data());
  std::fprintf(stderr, "lordsim: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
  // The code shells use for a command that cannot be found, distinct from the 1 and 2 of Done and
  // Usage.
  return 127;
}

int ServeCommand(Command& c) {
  ServeSettings s;
  s.port = static_cast<int>(c.Number("port", 2323, 0, 65535));
  if (!c.error().empty()) return Usage(c.error());
  // Unlike init, serve does not create the directory.
  if (!IsDirectory(c.dir())) return Done("the LORD directory " + c.dir() + " does not exist");
  s.dir = c.dir();
  s.quorbar = QuorbarProgram(c);
  s.args = c.args().rest;
  return Serve(s);
}

// One command as Main and PrintUsage see it. A new option has to be named in options, or Parse
// refuses it; one that stands alone must also be known to IsFlag.
struct CommandSpec {
  std::string_view name;
  std::string_view options;  // the options it takes, by name, blank-separated
  // Called with options already checked by name but not by value. What it returns becomes the exit
  // code.
  int (*run)(Command& c);
  std::string_view usage;  // its lines of the usage text
};

// The order here is the order of the usage text. The lambdas capture nothing, so they convert to
// the plain function pointer in run; they fix the bool by which Online and Node serve two commands
// each.
constexpr auto kCommands = std::to_array<CommandSpec>({
    {"init", "nodes data module", Init, R"(  init DIR [--nodes N] [--data DATADIR] [--module MODDIR]
      A LORD directory: an empty PLAYER.DAT, NODE1.DAT..NODE<N>.DAT for a
      local logon (default N 2), a 3RDPARTY.DAT with a comment line and one
      other module's entry, and QUORBAR.dat (line 1 the module directory,
      default DIR; line 2 the data directory, empty without --data). A host
      directory is written in the DOS form the bar uses (QUORBAR_DRIVE_<L>
      settings count); a DOS path (D:\CHAT) is written as given.
)"},
    {"player", "record name", Player, R"(  player DIR --record RECORD --name NAME
      Writes record RECORD of PLAYER.DAT; NAME may carry back-tick codes.
)"},
    {"online", "node record name clean rip fairy minutes",
     [](Command& c) { return Online(c, false); },
     R"(  online DIR --node NODE --record RECORD [--name NAME] [--clean] [--rip]
         [--fairy] [--minutes M]
      Puts the player on the node: writes INFO.<NODE> (14 lines; line 6 is
      the name from PLAYER.DAT unless --name is given; line 14 is
      "CLEAN MODE ON" with --clean, else "CLEAN MODE OFF").
)"},
    {"enter", "record title", Enter, R"(  enter DIR --record RECORD [--title TEXT]
      Moves the player into the bar: OUT.<RECORD> whose first line is the
      bar's title (or TEXT, another module's title).
)"},
    {"visit", "node record name clean", [](Command& c) { return Online(c, true); },
     R"(  visit DIR --node NODE --record RECORD --name NAME [--clean]
      player, online and enter in one.
)"},
    {"leave", "record", Leave, R"(  leave DIR --record RECORD        Removes OUT.<RECORD>.
)"},
    {"offline", "node", Offline, R"(  offline DIR --node NODE          Removes INFO.<NODE>.
)"},
    {"node", "node type drop line", [](Command& c) { return Node(c, false); },
     R"(  node DIR --node NODE [--type WORD] [--drop DROPDIR] [--line TEXT]...
      Rewrites NODE<NODE>.DAT with BBSTYPE WORD (default LOCAL), BBSDROP
      DROPDIR when given, and each TEXT as one more keyword line
      (--line "MAXTIME 5").
)"},
    {"remote", "node kind drop", [](Command& c) { return Node(c, true); },
     R"(  remote DIR --node NODE [--kind doorsys|dorinfo] [--drop DROPDIR]
      NODE<NODE>.DAT for a remote caller: BBSTYPE DOORSYS (or RBBS for
      dorinfo) and BBSDROP DROPDIR (default DIR).
)"},
    {"dropfile", "name kind com baud minutes graphics security node", DropFile,
     R"(  dropfile DIR --name "FIRST LAST" [--kind doorsys|dorinfo] [--com C]
           [--baud B] [--minutes M] [--graphics G] [--security S] [--node NODE]
      Writes DOOR.SYS (default; graphics GR, NG or RIP) or DORINFO<n>.DEF
      (graphics 0 plain, 1 ANSI) in DIR. Defaults: COM1, 38400 baud, 60
      minutes, security 10; --com 0 is a local caller.
)"},
    {"run", "node quorbar", Run, R"(  run DIR --node NODE [--quorbar PATH] [-- ARGS...]
      Starts QUORBAR (PATH, else the one built beside lordsim) with DIR as
      its current directory and NODE, then ARGS, as its arguments. lordsim
      becomes QUORBAR, so the terminal is the node's local console.
)"},
    {"serve", "port quorbar", ServeCommand, R"(
  serve DIR [--port N] [--quorbar PATH] [-- ARGS...]
      A BBS in front of DIR: listens on 127.0.0.1 port N (default 2323; 0
      lets the system pick, and the port is printed). Each caller speaks
      telnet (telnet 127.0.0.1 2323) and gives a name; a player of that name
      keeps his record, a new one gets the first unused record. The caller
      gets the lowest free node (one without INFO.<n>), and lordsim writes
      DIR/node<n>/door32.sys with comm type 2 and the connection's
      descriptor, NODE<n>.DAT anew with BBSTYPE DOOR32 and BBSDROP that
      directory, INFO.<n> and OUT.<record>. QUORBAR is started as by run,
      with the connection at that descriptor, standard input /dev/null and
      its console written to DIR/node<n>/console.log. When it ends, INFO.<n>
      and OUT.<record> are removed (as LORD does when a module returns) and
      the connection closed. SIGINT or SIGTERM hangs up every node (SIGHUP),
      waits up to 5 seconds, and ends.
)"},
});

void PrintUsage() {
  std::string usage(kUsageHead);
  for (const CommandSpec& command : kCommands) usage += command.usage;
  usage += kUsageTail;
  // Help that was asked for goes to standard output, while the messages of Usage and Done go to
  // standard error.
  std::fputs(usage.c_str(), stdout);
}

// The match is exact, letter case included. The pointer leads into the constant table and so stays
// valid for the whole run; it is null for an unknown name.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int Main(int argc, char** argv) {
  if (argc < 2) return Usage("a command is missing");
  const std::string_view name = argv[1];
  // Help is recognized only in place of the command. After a command, --help is an option like any
  // other and is refused by Parse.
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage();
    return 0;
  }
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) return Usage("unknown command " + std::string(name));
  // The command is looked up first because its option list decides what Parse accepts.
  Arguments args = Parse(argc, argv, command->name, command->options);
  if (!args.error.empty()) return Usage(args.error);
  Command c(std::move(args));
  return command->run(c);
}

}  // namespace
}  // namespace qb::lordsim

int main(int argc, char** argv) { return qb::lordsim::Main(argc, argv); }
