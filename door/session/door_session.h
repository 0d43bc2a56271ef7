// DoorSession: the one record of the running door session, in three parts
// by who fills them. The caller part is what the drop file or the local
// logon tells (the switches may give the node, port and locked speed first);
// the configuration part is the node control file's and the switches'; the
// terminal part is the run-time state of the door's input, output, status row
// and link. Every operation of the door runtime reads its settings and state
// here directly, and the application reads it too (the bar replaces the
// caller's name, the title and the status colours after DoorStart). The start
// values below are in place before anything of the program runs.
#pragma once

#include <array>
#include <cstdint>

#include "common/text.h"
#include "door/session/caller_keys.h"

namespace qb {

enum class StartMode : std::uint8_t { kNormal, kMaintenance, kLocalLogon };

struct SessionClock {
  std::uint16_t hour = 0, minute = 0, second = 0;
};

// Graphics levels of graphicsLevel.
enum GraphicsLevel : std::uint8_t {
  kGraphicsPlain = 1,
  kGraphicsIbm = 2,
  kGraphicsAnsi = 3,
  kGraphicsHigherDorinfo = 4,
  kGraphicsRip = 5,
};

// Kinds of drop file (dropFileType): the BBSTYPE words of the control file
// and the readers behind them. 2 has no reader (nothing is read).
enum DropFileType : std::uint8_t {
  kDropMaintenance = 0,  // no file: the maintenance run
  kDropLocalLogon = 1,   // no file: the local logon
  kDropQuickBbs = 3,     // DORINFO<n>.DEF, counted as COLOR1
  kDropPcboard12 = 4,    // PCBOARD.SYS, 12 layout
  kDropChainTxt = 5,     // CHAIN.TXT
  kDropPcboard15 = 6,    // PCBOARD.SYS, 14/15 layout with the RIP bit
  kDropRbbs = 7,         // DORINFO<n>.DEF
  kDropInfoBbs = 8,      // INFO.BBS
  kDropDorinfo1 = 9,     // DORINFO1.DEF, counted as COLOR1
  kDropPcboard14 = 10,   // PCBOARD.SYS, 14/15 layout
  kDropDoorSys = 11,     // DOOR.SYS
  kDropSfDoors = 12,     // SFDOORS.DAT
  kDropJumper = 13,      // JUMPER.DAT
  kDropTriBbs = 14,      // TRIBBS.SYS
  kDropDoor32 = 15,      // DOOR32.SYS
  kDropLastType = kDropDoor32,
};

// How the drop file says the caller is reached when not in local mode: the
// serial port in comPort, or a socket the BBS hands over (socketHandle).
enum class CallerLine : std::uint8_t { kSerial, kSocket };

// A setting that is on, off, or left to the door to choose (OnOffAuto).
enum class OnOffAuto : std::uint8_t { kAuto, kOn, kOff };

// Kinds of multitasker (multitasker), as detected at program load; DoorStart
// turns the DOS 5 kind into kMultitaskerDos5 unless the node runs a network
// DOS (/W).
enum Multitasker : std::uint8_t {
  kMultitaskerNone = 0,
  kMultitaskerDesqview = 1,
  kMultitaskerWindows = 2,
  kMultitaskerOs2 = 3,
  kMultitaskerWindowsNt = 4,
  kMultitaskerDos5Network = 5,
  kMultitaskerDos5 = 6,
};

// The caller and the caller's line: what a drop-file reader or the local
// logon returns. The node, the port and the locked speed may come from the
// switches or the control file before the drop file is read.
struct CallerInfo {
  Text<30> userFirstName, userLastName;
  std::uint16_t securityLevel = 0;
  std::int16_t minutesAllowed = 0;
  std::uint8_t nodeNumber = 1;
  std::uint8_t graphicsLevel = kGraphicsAnsi;
  bool localMode = false;
  std::uint32_t baudRate = 0;
  std::uint32_t lockBaud = 0;
  std::uint8_t comPort = 0;
  CallerLine line = CallerLine::kSerial;
  std::int32_t socketHandle = -1;  // the descriptor of a CallerLine::kSocket
};

// The node's settings: node control file and command-line switches. A drop
// file that names the BBS and its sysop overrides those three.
struct NodeConfig {
  Text<30> sysopFirstName, sysopLastName;
  Text<70> bbsName;
  Text<255> pauseCode{"@PAUSE@"};
  std::uint8_t dropFileType = kDropLocalLogon;
  Text<255> dropFileDir;
  StartMode startMode = StartMode::kNormal;
  Text<2> controlSuffix;
  std::uint16_t maxTime = 999;
  bool statusLineOn = true;
  std::uint8_t statusFore = 7, statusBack = 1;
  bool localColour = true;
  bool colour1Flag = false;
  bool localScreenOff = false;
  bool ripLocal = false;
  bool networkDos = false;
  bool useFossil = false, useDigi = false, extendedFossil = false;
  std::array<std::uint16_t, 4> portBase{0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::array<std::uint8_t, 4> portIrq{4, 3, 4, 3};
  // Links of a BBS of today, which override the drop file's line: a TCP
  // connection the door opens to the BBS (connectPort 0: none), or the
  // program's standard input and output.
  Text<80> connectHost;
  std::uint16_t connectPort = 0;
  bool stdioLink = false;
  // The telnet protocol on a socket link (auto: on for a socket the BBS hands
  // over, off for the connection the door opens), and UTF-8 for the caller's
  // terminal (auto: asked at start-up).
  OnOffAuto telnet = OnOffAuto::kAuto;
  OnOffAuto callerUtf8 = OnOffAuto::kAuto;
};

// The terminal's run-time state: the session clock, colours, console and
// link state kept by the door's input, output and status row.
struct TerminalState {
  SessionClock sessionStart;
  std::int16_t timeAdjust = 0;
  Text<60> programTitle{"Another ZIZidi 7.1 Door Game"};
  std::uint8_t curFore = 7, curBack = 0;
  std::uint8_t defaultFore = 7, defaultBack = 0;
  std::uint8_t screenRows = 25;
  std::uint16_t savedTextMode = 3;
  std::uint8_t multitasker = kMultitaskerNone;
  bool fromRemote = false;
  bool commandStacking = true;
  Text<255> commandStack;
  bool redrawStatus = true;
  bool helpShown = false;
  bool inChat = false;
  bool sessionLinkOpen = false;
  // What the caller's key decoder holds between reads (an ESC waiting for
  // what follows, keys not yet taken).
  CallerKeys callerKeys;
};

struct DoorSession {
  CallerInfo caller;
  NodeConfig config;
  TerminalState terminal;
};

// The one instance, created at program load.
extern DoorSession door;

}  // namespace qb
