// DoorStart: the start-up sequence of a door session, in the order the
// session record depends on (switches and control file, start time, drop
// file or logon, link, RIP probe, environment report). From the moment the
// door's exit step is installed every end of the program, the start-up
// errors included, closes the link and restores the local screen.
#include "door/startup/door_start.h"

#include <array>
#include <string>
#include <vector>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/control_file.h"
#include "door/startup/drop_files.h"
#include "door/startup/link_choice.h"
#include "door/startup/probe_answer.h"
#include "door/startup/startup_error.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "platform/console/console.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {
namespace {

namespace con = platform::console;

// The RIP probe: the caller's terminal gets this many passes of 2 ms after a
// first wait of 222 ms to send its identification, or 14 characters of it.
constexpr int kRipFirstWaitMs = 222;
constexpr int kRipLastPass = 666;
constexpr std::size_t kRipAnswerLength = 14;
constexpr int kRipPassMs = 2;
constexpr int kRipIdleReleaseEvery = 50;

// The UTF-8 probe: "é" in UTF-8 and the cursor position query, sent at the
// start of a line; the answer's column is 2 on a UTF-8 terminal. The line is
// erased after the probe.
constexpr std::string_view kUtf8Probe = "\xC3\xA9\x1b[6n";
constexpr int kUtf8ProbeColumn = 2;
constexpr std::string_view kProbeErase = "\r\x1b[K";

struct MultitaskerLine {
  std::uint8_t kind;
  std::string_view line;
};
constexpr auto kMultitaskerLines = std::to_array<MultitaskerLine>({
    {kMultitaskerDesqview, "DESQview Detected"},
    {kMultitaskerWindows, "Windows 3.xx Detected"},
    {kMultitaskerOs2, "OS/2 Detected"},
    {kMultitaskerWindowsNt, "Win/NT Detected"},
    {kMultitaskerDos5Network, "Dos 5.0 with Network Detected"},
    {kMultitaskerDos5, "Dos 5.0+ Detected"},
});
constexpr std::string_view kNoMultitasker = "No Multiplexer Detected";

void SetStartState() {
  door.terminal.savedTextMode = static_cast<std::uint16_t>(con::TextMode());
  door.config.useFossil = false;
  door.config.useDigi = false;
  door.terminal.screenRows = 25;
  door.terminal.helpShown = false;
  door.terminal.inChat = false;
  con::ClrScr();
  con::Window(1, 1, 80, door.terminal.screenRows - 1);

  door.caller.nodeNumber = 1;
  door.config.statusFore = 7;
  door.config.statusBack = 1;
  door.config.ripLocal = false;
  door.caller.comPort = 0;
  door.terminal.commandStack.Clear();
  door.terminal.sessionLinkOpen = false;
}

// A link that did not open: what the sysop is told depends on the driver.
[[noreturn]] void LinkFailure() {
  std::vector<std::string> lines;
  if (door.config.useFossil) {
    lines = {"Fossil was not initialized properly! You should change to INTERNAL",
             "communications routines."};
  } else if (door.config.useDigi) {
    lines = {"DigiDriver was not initialized properly!"};
  }
  lines.push_back(ComOpenFailureLine(door.caller.comPort));
  DoorLinkFailure(lines);
}

// A descriptor link that did not open: why, in the platform's words (which
// descriptor and what it is, the address and the system's reason), then the
// end of a link that does not open.
[[noreturn]] void DescriptorLinkFailure() {
  DoorLinkFailure({"The caller's link did not open: " + LinkFailureText()});
}

DescriptorLink DescriptorLinkOf(const LinkChoice& link) {
  DescriptorLink d;
  d.telnet = link.telnet;
  if (link.kind == LinkKind::kSocket) {
    d.source = DescriptorLink::Source::kInherited;
    d.descriptor = door.caller.socketHandle;
  } else if (link.kind == LinkKind::kConnect) {
    d.source = DescriptorLink::Source::kConnect;
    const std::string host = door.config.connectHost.str();
    d.hostPort = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                 DecimalText(door.config.connectPort);
  } else {
    d.source = DescriptorLink::Source::kStandardStreams;
  }
  return d;
}

// Opens the chosen link; for the serial port it chooses the driver first and
// returns the driver text. A descriptor link makes the session a remote one
// whatever the drop file said; on standard input and output the local
// screen is off and there is no local keyboard.
std::string OpenCallerLink(const LinkChoice& link) {
  if (link.kind != LinkKind::kSerial) {
    const bool stdio = link.kind == LinkKind::kStdio;
    if (stdio) {
      con::ReleaseStandardStreams();
      door.config.localScreenOff = true;
    }
    door.caller.localMode = false;
    SelectDescriptorLink(DescriptorLinkOf(link));
    OpenSessionLink();
    if (!LinkOpenSucceeded()) {
      if (stdio) con::ReleaseStandardStreams(false);
      DescriptorLinkFailure();
    }
    return {};
  }
  std::string driver_text;
  if (door.config.useFossil) {
    driver_text = SelectFossil();
  } else if (door.config.useDigi) {
    driver_text = SelectDigi();
  } else {
    SelectInternal();
  }
  OpenSessionLink();
  if (!LinkOpenSucceeded()) LinkFailure();
  return driver_text;
}

// The last steps of DoorStart, below it.
bool DetectRip();
void ReportEnvironment(std::string_view driver_text);

}  // namespace

void DoorStart(std::string_view control_path) {
  std::string driver_text;
  SetStartState();
  platform::AddExitStep(DoorExitStep);
  door.terminal.redrawStatus = true;
  PortTable ports = DefaultPorts();
  door.config.portBase = ports.base;
  door.config.portIrq = ports.irq;

  ReadControlFile(control_path);

  door.terminal.screenRows = 25;
  con::ClrScr();
  con::Window(1, 1, 80, 24);
  LocalSetFore(7);
  LocalSetBack(0);
  door.terminal.defaultFore = 7;
  door.terminal.defaultBack = 0;

  platform::TimeOfDay now = platform::GetTime();
  door.terminal.sessionStart = {static_cast<std::uint16_t>(now.hour),
                                static_cast<std::uint16_t>(now.minute),
                                static_cast<std::uint16_t>(now.second)};

  door.caller = ReadDropFile(door.caller);

  SetPorts({door.config.portBase, door.config.portIrq});
  const LinkChoice link = ChooseCallerLink(door.caller, door.config);
  if (link.kind != LinkKind::kNone) driver_text = OpenCallerLink(link);
  SetCallerUtf8(door.config.callerUtf8 == OnOffAuto::kOn);

  if (door.config.ripLocal && door.caller.localMode) door.caller.graphicsLevel = kGraphicsRip;
  if (door.caller.graphicsLevel != kGraphicsRip && DetectRip())
    door.caller.graphicsLevel = kGraphicsRip;

  door.terminal.curFore = door.terminal.defaultFore;
  door.terminal.curBack = door.terminal.defaultBack;
  if (door.caller.graphicsLevel == kGraphicsAnsi) {
    DoorSetFore(door.config.statusFore);
    DoorSetBack(door.config.statusBack);
  }
  door.terminal.timeAdjust = 0;
  door.caller.userFirstName = UpCaseStr(door.caller.userFirstName);
  door.caller.userLastName = UpCaseStr(door.caller.userLastName);
  door.terminal.commandStacking = true;
  OpenDoorText();
  if (!door.config.networkDos && door.terminal.multitasker == kMultitaskerDos5Network) {
    door.terminal.multitasker = kMultitaskerDos5;
  }
  ReportEnvironment(driver_text);
}

namespace {

bool DetectRip() {
  if (door.caller.localMode) return false;
  // Black on black first, so whatever the terminal echoes stays invisible.
  RemoteSend("\x1b[0;30m\r\n");
  con::WriteLine();
  con::WriteLine("Checking for RIP");
  // Where nothing says whether the terminal speaks UTF-8, a two-byte UTF-8
  // character and a cursor position query ride along: one column of
  // advance is UTF-8, two (both bytes drawn) code page 437, and no answer
  // by the end of the probe code page 437 too.
  // On a COM port AUTO is code page 437 without asking: a serial caller's
  // terminal is a PC's, and he sees the probe of the PC's door unchanged.
  const LinkDriver driver = CurrentLinkDriver();
  const bool ask_utf8 = door.config.callerUtf8 == OnOffAuto::kAuto &&
                        (driver == LinkDriver::kSocket || driver == LinkDriver::kStdio);
  if (ask_utf8) RemoteSend(kUtf8Probe);
  RemoteSend("\x1b[!");
  // Every wait is timed from the query, so the probe lasts what its waits
  // add up to, however long each sleep overshoots.
  const std::int64_t asked = platform::MonotonicMs();
  platform::DelayUntil(asked + kRipFirstWaitMs);

  ProbeAnswer answer;
  int passes = 0;
  door.terminal.fromRemote = false;
  do {
    ++passes;
    if (!LinkCarrier()) CarrierLostExit();
    bool appended = false;
    if (LinkCharReady()) {
      char ch = LinkReceive();
      door.terminal.fromRemote = true;
      if (ch != 0) {
        answer.Feed(ch);
        appended = true;
      }
    }
    if (!appended && passes % kRipIdleReleaseEvery == 0) ReleaseTimeSlice();
    platform::DelayUntil(asked + kRipFirstWaitMs + std::int64_t{passes} * kRipPassMs);
  } while (passes <= kRipLastPass && answer.rip().size() < kRipAnswerLength);

  if (ask_utf8) {
    SetCallerUtf8(answer.reportedColumn() == kUtf8ProbeColumn);
    RemoteSend(kProbeErase);
  }
  bool rip = answer.rip().starts_with("RIP");
  if (rip) {
    con::WriteLine("Rip Detected");
    // The identification ends with one more character; it is no key.
    if (LinkCharReady()) {
      LinkReceive();
      door.terminal.fromRemote = true;
    }
  }
  DoorWriteLine();
  return rip;
}

void ReportEnvironment(std::string_view driver_text) {
  DoorSetColor(2, 0);
  std::string_view line = kNoMultitasker;
  for (const MultitaskerLine& entry : kMultitaskerLines) {
    if (entry.kind == door.terminal.multitasker) line = entry.line;
  }
  con::WriteLine(line);
  if (door.config.useFossil || door.config.useDigi) {
    DoorSetFore(10);
    con::WriteLine(driver_text);
  }
  DoorSetColor(7, 0);
  ReleaseTimeSlice();
}

}  // namespace
}  // namespace qb
