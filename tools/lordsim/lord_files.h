// The files of a LORD installation as lordsim writes them, standing in for
// the host game: the player file, the node control files, the node info and
// location files, the add-on list and the bar's QUORBAR.dat, and the drop
// files a BBS leaves for a door. Text files end their lines in CR LF.
//
// Every file is written whole through a temporary file and a rename, so a
// node that polls the directory never reads half a file. A file that already
// exists under another letter case keeps that spelling.
#pragma once

#include <string>
#include <vector>

namespace qb::lordsim {

// A PLAYER.DAT record is 236 bytes; record p (from 0) belongs to player p and
// begins with the name as a length-prefixed text. lordsim keeps names of up
// to kNameMax characters there and leaves the rest of the record zero.
constexpr std::size_t kRecordSize = 236;
constexpr std::size_t kNameMax = 60;

// The first line of OUT.<p> for a player in the bar.
inline constexpr const char* kBarTitle = "Live Chat In Quorvan's Bar";

// Each returns an empty string on success, else what went wrong.
std::string WriteTextFile(const std::string& dir, const std::string& name,
                          const std::vector<std::string>& lines);
std::string WriteBinaryFile(const std::string& dir, const std::string& name,
                            const std::string& bytes);
std::string RemoveFile(const std::string& dir, const std::string& name);  // absent is no error
// The spelling under which a file exists in dir, else the name as given.
std::string ExistingName(const std::string& dir, const std::string& name);
bool ReadWholeFile(const std::string& dir, const std::string& name, std::string& bytes);

// The DOS form of a host directory, as a bar started there would name it
// (C:\srv\bbs\lord\), always with a trailing backslash. A text that already
// looks like a DOS path (X:... or \...) is taken as it is, with a trailing
// backslash added when missing. Empty when the host directory does not exist.
std::string DosDirectory(const std::string& path);

std::string WritePlayer(const std::string& dir, int record, const std::string& name);
// The name of player `record` from PLAYER.DAT; false when there is no such record.
bool ReadPlayerName(const std::string& dir, int record, std::string& name);
// Every record's name, in record order (an unused record's name is empty).
std::vector<std::string> ReadPlayerNames(const std::string& dir);

struct NodeSettings {
  std::string bbs_type = "LOCAL";  // BBSTYPE word
  std::string drop_dir;            // BBSDROP value (DOS form), none when empty
  std::vector<std::string> extra;  // further keyword lines, as given
};
std::string WriteNodeFile(const std::string& dir, const std::string& node,
                          const NodeSettings& settings);

struct OnlineSettings {
  std::string node;  // as typed: INFO.<node>
  int record = 0;
  std::string name;  // line 6
  bool clean = false;
  bool rip = false;
  bool fairy = false;
  int minutes = 60;
};
std::string WriteInfoFile(const std::string& dir, const OnlineSettings& settings);

struct DropSettings {
  std::string kind = "doorsys";  // doorsys or dorinfo
  int com = 1;                   // 0: a local caller
  long baud = 38400;
  std::string name;  // "First Last"
  int minutes = 60;
  int security = 10;
  std::string graphics;  // DOOR.SYS: GR, NG, RIP; DORINFO: 0, 1, ...
  std::string node = "1";
};
std::string WriteDropFile(const std::string& dir, const DropSettings& settings);

// door32.sys, as BBSes of today leave it for a door that is handed the
// caller's connection: comm type 2 (telnet) and the socket descriptor.
struct Door32Settings {
  int comm_type = 2;  // 0 local, 1 serial, 2 telnet
  int handle = 0;     // COM port number or socket descriptor
  long baud = 38400;
  std::string bbs_name = "Lordsim Test BBS";
  int record = 1;  // 1-based
  std::string real_name;
  std::string alias;
  int security = 10;
  int minutes = 60;
  int emulation = 1;  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGfx
  std::string node = "1";
};
std::string WriteDoor32File(const std::string& dir, const Door32Settings& settings);

}  // namespace qb::lordsim
