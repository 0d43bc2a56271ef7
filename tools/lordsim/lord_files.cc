// Writers of the LORD files that lordsim stands in for (see lord_files.h).
#include "tools/lordsim/lord_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/dos_path.h"

namespace qb::lordsim {
namespace {

// An empty dir leaves the bare name, which then resolves against the current directory.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Reads errno, so it has to run before any cleanup call such as close or unlink that could
// overwrite the cause.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

// Scans the whole directory because the host file system may tell letter cases apart while the DOS
// names do not. A directory that cannot be opened gives the name back unchanged, and the caller's
// own open or unlink then reports the trouble.
std::string ExistingName(const std::string& dir, const std::string& name) {
  std::string found = name;
  if (DIR* handle = opendir(dir.c_str())) {
    while (dirent* entry = readdir(handle)) {
      // An exact match ends the scan, so it wins over a variant in another case wherever readdir
      // lists it. Among several variants without an exact match, the last one listed is taken.
      if (std::strcmp(entry->d_name, name.c_str()) == 0) {
        found = name;
        break;
      }
      if (strcasecmp(entry->d_name, name.c_str()) == 0) found = entry->d_name;
    }
    closedir(handle);
  }
  return found;
}

std::string WriteBinaryFile(const std::string& dir, const std::string& name,
                            const std::string& bytes) {
  std::string target = Join(dir, ExistingName(dir, name));
  // The temporary file lies in the target's own directory because rename replaces a file in one
  // step only within one file system. The process id keeps two lordsim processes from writing into
  // the same temporary file.
  std::string temporary = Join(dir, ".lordsim-" + std::to_string(getpid()) + ".tmp");
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return Failure("cannot create", temporary);
  std::size_t done = 0;
  // write may take only part of the bytes, so each round goes on at done. An interrupted call is
  // repeated; a result of zero counts as failure, since repeating it could loop forever.
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      std::string error = Failure("cannot write", temporary);
      close(fd);
      unlink(temporary.c_str());
      return error;
    }
    done += static_cast<std::size_t>(written);
  }
  // close comes first because it can still report a failed write. In that case rename is not tried
  // and the old target stays as it was.
  if (close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
    std::string error = Failure("cannot write", target);
    unlink(temporary.c_str());
    return error;
  }
  return {};
}

std::string WriteTextFile(const std::string& dir, const std::string& name,
                          const std::vector<std::string>& lines) {
  std::string bytes;
  // The last line gets its CR LF too: the lines a and b become six bytes. An empty list makes an
  // empty file.
  for (const std::string& line : lines) bytes += line + "\r\n";
  return WriteBinaryFile(dir, name, bytes);
}

std::string RemoveFile(const std::string& dir, const std::string& name) {
  std::string path = Join(dir, ExistingName(dir, name));
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return Failure("cannot remove", path);
  return {};
}

// When the file cannot be opened, bytes keeps what it held; after a read error it holds the part
// read so far. An empty file is a success.
bool ReadWholeFile(const std::string& dir, const std::string& name, std::string& bytes) {
  std::string path = Join(dir, ExistingName(dir, name));
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[8192];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  // The loop ends with 0 at the end of the file and -1 on an error, so only a complete read
  // returns true.
  return got == 0;
}

std::string DosDirectory(const std::string& path) {
  if (path.empty()) return {};
  bool dos_form = path[0] == '\\' || (path.size() >= 2 && path[1] == ':');
  if (dos_form) return path.back() == '\\' ? path : path + "\\";
  // Ask the platform from inside the directory, so that the drive mapping
  // (QUORBAR_DRIVE_<L>) is the one the bar itself will use.
  char here[PATH_MAX];
  // The working directory belongs to the whole process, so relative paths elsewhere would resolve
  // wrongly until the chdir back below.
  if (getcwd(here, sizeof here) == nullptr || chdir(path.c_str()) != 0) return {};
  std::string dos = platform::CurrentDosDirectory();
  if (chdir(here) != 0) return {};
  // The root of a drive already ends in a backslash; other directories get theirs here.
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

std::string WritePlayer(const std::string& dir, int record, const std::string& name) {
  if (name.size() > kNameMax)
    return "a name holds at most " + std::to_string(kNameMax) + " characters";
  std::string bytes;
  // A missing PLAYER.DAT leaves bytes empty, so the first player written creates the file.
  ReadWholeFile(dir, "PLAYER.DAT", bytes);
  std::size_t offset = static_cast<std::size_t>(record) * kRecordSize;
  // Whole records only; a torn last record is completed with zeros.
  std::size_t records = (bytes.size() + kRecordSize - 1) / kRecordSize;
  // With 500 bytes on disk, records is 3 (708 bytes). Writing record 5 needs 1180 + 236 = 1416
  // bytes, so the file grows to that, and the zeroed records between read back as unused names.
  bytes.resize(std::max(records * kRecordSize, offset + kRecordSize), '\0');
  std::string field(kRecordSize, '\0');
  field[0] = static_cast<char>(name.size());
  field.replace(1, name.size(), name);
  bytes.replace(offset, kRecordSize, field);
  return WriteBinaryFile(dir, "PLAYER.DAT", bytes);
}

bool ReadPlayerName(const std::string& dir, int record, std::string& name) {
  std::string bytes;
  std::size_t offset = static_cast<std::size_t>(record) * kRecordSize;
  if (!ReadWholeFile(dir, "PLAYER.DAT", bytes) || bytes.size() < offset + kRecordSize) return false;
  // Without the unsigned cast a length byte above 127 could turn negative and become a huge size.
  // The minimum below keeps the name inside its own record.
  std::size_t length = static_cast<unsigned char>(bytes[offset]);
  name = bytes.substr(offset + 1, std::min(length, kRecordSize - 1));
  return true;
}

std::vector<std::string> ReadPlayerNames(const std::string& dir) {
  std::vector<std::string> names;
  std::string bytes;
  if (!ReadWholeFile(dir, "PLAYER.DAT", bytes)) return names;
  // A torn last record is left out. Unused records stay in the list as empty names, because the
  // index in the list is the record number.
  for (std::size_t offset = 0; offset + kRecordSize <= bytes.size(); offset += kRecordSize) {
    std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), kRecordSize - 1);
    names.push_back(bytes.substr(offset + 1, length));
  }
  return names;
}

std::string WriteNodeFile(const std::string& dir, const std::string& node,
                          const NodeSettings& settings) {
  std::vector<std::string> lines = {
      "; Node control file of node " + node + ", written by lordsim.",
      "BBSTYPE " + settings.bbs_type,
      "STATUS ON",
      "SYSOPFIRST Sysop",
      "SYSOPLAST Lordsim",
      "BBSNAME Lordsim Test BBS",
  };
  if (!settings.drop_dir.empty()) lines.push_back("BBSDROP " + settings.drop_dir);
  for (const std::string& line : settings.extra) lines.push_back(line);
  return WriteTextFile(dir, "NODE" + node + ".DAT", lines);
}

// Readers go by line position, so the order must hold. The record number has to come first: the
// BBS front applies atoi to the whole file to learn which player is on the node.
std::string WriteInfoFile(const std::string& dir, const OnlineSettings& s) {
  std::vector<std::string> lines = {
      std::to_string(s.record),
      s.node,
      s.rip ? "RIP YES" : "RIP NO",
      s.fairy ? "FAIRY YES" : "FAIRY NO",
      std::to_string(s.minutes),
      s.name,
      "ANSI YES",
      "SOUND NO",
      "EXPERT NO",
      "MORE YES",
      "HOTKEYS YES",
      "LOCAL NO",
      "LORDSIM",
      s.clean ? "CLEAN MODE ON" : "CLEAN MODE OFF",
  };
  return WriteTextFile(dir, "INFO." + s.node, lines);
}

namespace {

std::vector<std::string> DoorSysLines(const DropSettings& s) {
  std::string port = "COM" + std::to_string(s.com) + ":";
  std::string baud = std::to_string(s.baud);
  std::string graphics = s.graphics.empty() ? "GR" : s.graphics;
  // The common 52-line layout; the door reads lines 1, 5, 10, 15, 19 and 20.
  return {port,
          baud,
          "8",
          s.node,
          baud,
          "Y",
          "Y",
          "Y",
          "Y",
          s.name,
          "Lordsim City",
          "555-0100",
          "555-0199",
          "SECRET",
          std::to_string(s.security),
          "1",
          "01-01-24",
          std::to_string(s.minutes * 60),
          std::to_string(s.minutes),
          graphics,
          "23",
          "Y",
          "",
          "",
          "12-31-99",
          "1",
          "Z",
          "0",
          "0",
          "0",
          "9999",
          "01-01-70",
          "C:\\BBS\\",
          "C:\\BBS\\",
          "Sysop Lordsim",
          s.name,
          "00:00",
          "Y",
          "N",
          "Y",
          "7",
          "0",
          "01-01-24",
          "12:00",
          "12:00",
          "9999",
          "0",
          "0",
          "0",
          "",
          "0",
          "0"};
}

std::vector<std::string> DorinfoLines(const DropSettings& s) {
  std::string first = s.name, last;
  // Splits at the first blank only: "Mary Ann Lee" gives "Mary" and "Ann Lee". A single word
  // leaves the last name empty, but its line is still written.
  std::size_t blank = s.name.find(' ');
  if (blank != std::string::npos) {
    first = s.name.substr(0, blank);
    last = s.name.substr(blank + 1);
  }
  std::string speed = s.com == 0 ? "0 BAUD,N,8,1" : std::to_string(s.baud) + " BAUD,N,8,1";
  return {"Lordsim Test BBS",
          "Sysop",
          "Lordsim",
          "COM" + std::to_string(s.com),
          speed,
          "0",
          first,
          last,
          "Lordsim City",
          s.graphics.empty() ? "1" : s.graphics,
          std::to_string(s.security),
          std::to_string(s.minutes),
          "-1"};
}

// DORINFO<c>.DEF: nodes 10 to 35 are the letters A to Z, others decimal.
std::string DorinfoName(const std::string& node) {
  // Node 9 gives DORINFO9.DEF, 12 gives DORINFOC.DEF and 36 gives DORINFO36.DEF. Text that is no
  // number counts as 0.
  int number = std::atoi(node.c_str());
  std::string character = number >= 10 && number <= 35
                              ? std::string(1, static_cast<char>('A' + number - 10))
                              : std::to_string(number);
  return "DORINFO" + character + ".DEF";
}

}  // namespace

// An unknown kind writes nothing and comes back as the error text.
std::string WriteDropFile(const std::string& dir, const DropSettings& settings) {
  if (settings.kind == "doorsys") return WriteTextFile(dir, "DOOR.SYS", DoorSysLines(settings));
  if (settings.kind == "dorinfo")
    return WriteTextFile(dir, DorinfoName(settings.node), DorinfoLines(settings));
  return "unknown drop file kind " + settings.kind + " (doorsys or dorinfo)";
}

// The record is written as given, so the caller adds the 1 that turns a PLAYER.DAT index into a
// 1-based number. The handle is a bare descriptor number, valid only if the started program
// inherits the connection under that same number.
std::string WriteDoor32File(const std::string& dir, const Door32Settings& s) {
  return WriteTextFile(
      dir, "door32.sys",
      {std::to_string(s.comm_type), std::to_string(s.handle), std::to_string(s.baud), s.bbs_name,
       std::to_string(s.record), s.real_name, s.alias, std::to_string(s.security),
       std::to_string(s.minutes), std::to_string(s.emulation), s.node});
}

}  // namespace qb::lordsim
