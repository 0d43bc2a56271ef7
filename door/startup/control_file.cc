// Reading the node control file: keyword lines, one keyword per line, looked
// up in a table in the table's order; the BBSTYPE words are a second table.
// A keyword that is not in the table is ignored, so LORD's own keywords in
// NODE<n>.DAT pass unharmed. Numbers are lenient (not a number reads as 0)
// and keep their low bits in a narrower field.
#include "door/startup/control_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/strings.h"
#include "common/whole_number.h"
#include "door/session/door_session.h"
#include "door/startup/startup_error.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
#include "platform/files/text_file.h"
#include "platform/process/program_arguments.h"

namespace qb {
namespace {

constexpr std::string_view kFallbackControlFile = "zizidi.ctl";
constexpr std::string_view kInvalidParameter = "Invalid parameter";
// A TCP port: one to five decimal digits, nothing around them.
constexpr NumberForm kPortForm{.max_digits = 5, .low = 1, .high = 65535};

struct BbsTypeWord {
  std::string_view word;
  std::uint8_t drop_file_type;
};

constexpr auto kBbsTypes = std::to_array<BbsTypeWord>({
    {"LOCAL", kDropLocalLogon},    {"QUICK", kDropQuickBbs},  {"QBBS", kDropQuickBbs},
    {"PCBOARD12", kDropPcboard12}, {"PCB12", kDropPcboard12}, {"WWIV", kDropChainTxt},
    {"PCBOARD15", kDropPcboard15}, {"PCB15", kDropPcboard15}, {"RBBS", kDropRbbs},
    {"RBBS16+", kDropRbbs},        {"PHOENIX", kDropInfoBbs}, {"DORINFO1", kDropDorinfo1},
    {"PCBOARD14", kDropPcboard14}, {"PCB14", kDropPcboard14}, {"DOORSYS", kDropDoorSys},
    {"SPITFIRE", kDropSfDoors},    {"2AM", kDropJumper},      {"TRIBBS", kDropTriBbs},
    {"DOOR32", kDropDoor32},
});

struct OnOffAutoWord {
  std::string_view word;
  OnOffAuto value;
};
constexpr auto kOnOffAutoWords = std::to_array<OnOffAutoWord>({
    {"ON", OnOffAuto::kOn},
    {"OFF", OnOffAuto::kOff},
    {"AUTO", OnOffAuto::kAuto},
});

// ON, OFF or AUTO; false for any other word.
bool ReadOnOffAuto(std::string_view word, OnOffAuto* out) {
  for (const OnOffAutoWord& entry : kOnOffAutoWords) {
    if (word == entry.word) {
      *out = entry.value;
      return true;
    }
  }
  return false;
}

// ON or OFF; false for any other word, AUTO included.
bool ReadOnOff(std::string_view word, bool* out) {
  OnOffAuto value = OnOffAuto::kAuto;
  if (!ReadOnOffAuto(word, &value) || value == OnOffAuto::kAuto) return false;
  *out = value == OnOffAuto::kOn;
  return true;
}

bool SetBbsType(const ControlLine& line) {
  for (const BbsTypeWord& type : kBbsTypes) {
    if (line.word2 == type.word) {
      door.config.dropFileType = type.drop_file_type;
      return true;
    }
  }
  return false;
}

template <std::size_t kIndex>
bool SetPort(const ControlLine& line) {
  door.config.portBase[kIndex] = static_cast<std::uint16_t>(ReadHexNumber(line.word2));
  door.config.portIrq[kIndex] = static_cast<std::uint8_t>(ReadNumber(line.word3));
  return true;
}

bool SetConnect(const ControlLine& line) {
  ConnectAddress address;
  if (!ParseConnectAddress(line.word2, &address)) return false;
  door.config.connectHost = address.host;
  door.config.connectPort = address.port;
  return true;
}

bool SetStdio(const ControlLine& line) {
  // STDIO alone is on; STDIO OFF must not read as on.
  if (line.word2.empty()) {
    door.config.stdioLink = true;
    return true;
  }
  return ReadOnOff(line.word2, &door.config.stdioLink);
}

bool SetTelnet(const ControlLine& line) { return ReadOnOffAuto(line.word2, &door.config.telnet); }
bool SetUtf8(const ControlLine& line) { return ReadOnOffAuto(line.word2, &door.config.callerUtf8); }

// Stores a keyword's value; true, for the table's parsers.
template <typename Field, typename Value>
bool Store(Field& field, const Value& value) {
  field = value;
  return true;
}
// A lenient number, keeping the low bits of a narrower field.
template <typename Field>
bool StoreNumber(Field& field, std::string_view word) {
  field = static_cast<Field>(ReadNumber(word));
  return true;
}

// What a keyword's line sets; false for the invalid-parameter error.
using ApplyLine = bool (*)(const ControlLine& line);

struct Keyword {
  std::string_view word;
  ApplyLine apply;
  // What the value must be, for the line that names the fix; empty for a
  // keyword that takes any value.
  std::string_view takes = {};
};

constexpr std::string_view kTakesOnOff = "ON or OFF";
constexpr std::string_view kTakesOnOffAuto = "ON, OFF or AUTO";

// Looked up in this order; the first match applies.
constexpr auto kKeywords = std::to_array<Keyword>({
    {"SYSOPFIRST",
     [](const ControlLine& line) { return Store(door.config.sysopFirstName, line.rest); }},
    {"SYSOPLAST",
     [](const ControlLine& line) { return Store(door.config.sysopLastName, line.rest); }},
    {"BBSNAME", [](const ControlLine& line) { return Store(door.config.bbsName, line.rest); }},
    {"BBSTYPE", SetBbsType, "a drop-file type (LOCAL, DOORSYS, DOOR32, DORINFO1, ...)"},
    {"STATUS",
     [](const ControlLine& line) { return ReadOnOff(line.word2, &door.config.statusLineOn); },
     kTakesOnOff},
    {"DIGI", [](const ControlLine&) { return Store(door.config.useDigi, true); }},
    {"FOSSIL", [](const ControlLine&) { return Store(door.config.useFossil, true); }},
    {"XFOSSIL",
     [](const ControlLine&) {
       return Store(door.config.useFossil, true) && Store(door.config.extendedFossil, true);
     }},
    {"LOCKBAUD",
     [](const ControlLine& line) { return StoreNumber(door.caller.lockBaud, line.word2); }},
    {"PORT1", SetPort<0>},
    {"PORT2", SetPort<1>},
    {"PORT3", SetPort<2>},
    {"PORT4", SetPort<3>},
    {"STATFORE",
     [](const ControlLine& line) { return StoreNumber(door.config.statusFore, line.word2); }},
    {"STATBACK",
     [](const ControlLine& line) { return StoreNumber(door.config.statusBack, line.word2); }},
    {"MAXTIME",
     [](const ControlLine& line) { return StoreNumber(door.config.maxTime, line.word2); }},
    {"COLOR", [](const ControlLine&) { return Store(door.config.localColour, true); }},
    {"MONO", [](const ControlLine&) { return Store(door.config.localColour, false); }},
    {"COLOR1", [](const ControlLine&) { return Store(door.config.colour1Flag, true); }},
    {"COMPORT",
     [](const ControlLine& line) { return StoreNumber(door.caller.comPort, line.word2); }},
    {"PAUSECODE", [](const ControlLine& line) { return Store(door.config.pauseCode, line.rest); }},
    {"BBSDROP",
     [](const ControlLine& line) {
       return Store(door.config.dropFileDir, WithTrailingBackslash(line.rest));
     }},
    {"CONNECT", SetConnect, "[host:]port with a port from 1 to 65535"},
    {"TELNET", SetTelnet, kTakesOnOffAuto},
    {"STDIO", SetStdio, kTakesOnOff},
    {"UTF8", SetUtf8, kTakesOnOffAuto},
});

const Keyword* FindKeyword(std::string_view word) {
  for (const Keyword& keyword : kKeywords) {
    if (word == keyword.word) return &keyword;
  }
  return nullptr;
}

// The line under "Invalid parameter": where the value stands, the keyword
// with its value, and what the keyword takes.
std::string InvalidValueLine(std::string_view where, std::string_view word,
                             std::string_view value) {
  const Keyword* keyword = FindKeyword(word);
  std::string line = std::string(where) + ": " + std::string(word) + " " + std::string(value);
  if (keyword && !keyword->takes.empty()) line += " is not " + std::string(keyword->takes);
  return line;
}

// A switch that sets what a keyword sets: the rest of the argument is the
// keyword's value.
template <ApplyLine kApply>
bool AsKeyword(std::string_view value) {
  ControlLine line;
  line.word2 = value;
  line.rest = value;
  return kApply(line);
}

// What a switch sets from the rest of its argument; false for a value the
// keyword it stands for would reject.
using ApplySwitch = bool (*)(std::string_view value);

struct DoorSwitch {
  char letter;
  ApplySwitch apply;
  // The keyword the switch stands for, when its value can be refused.
  std::string_view keyword = {};
};

constexpr auto kDoorSwitches = std::to_array<DoorSwitch>({
    {'B', [](std::string_view value) { return StoreNumber(door.caller.lockBaud, value); }},
    {'C', [](std::string_view value) { return StoreNumber(door.caller.comPort, value); }},
    {'F', [](std::string_view) { return Store(door.config.startMode, StartMode::kMaintenance); }},
    {'H', [](std::string_view) { return Store(door.config.startMode, StartMode::kMaintenance); }},
    {'L', [](std::string_view) { return Store(door.config.startMode, StartMode::kLocalLogon); }},
    {'M', [](std::string_view value) { return Store(door.config.controlSuffix, value); }},
    {'N', [](std::string_view value) { return StoreNumber(door.caller.nodeNumber, value); }},
    {'P',
     [](std::string_view value) {
       return Store(door.config.dropFileDir, WithTrailingBackslash(value));
     }},
    {'R', [](std::string_view) { return Store(door.config.ripLocal, true); }},
    {'V', [](std::string_view) { return Store(door.config.localScreenOff, true); }},
    {'W', [](std::string_view) { return Store(door.config.networkDos, true); }},
    {'A', AsKeyword<SetConnect>, "CONNECT"},
    {'T', AsKeyword<SetTelnet>, "TELNET"},
    {'S', AsKeyword<SetStdio>, "STDIO"},
    {'U', AsKeyword<SetUtf8>, "UTF8"},
});

// A letter not in the table is left alone.
const DoorSwitch* FindDoorSwitch(char letter) {
  for (const DoorSwitch& entry : kDoorSwitches) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

void SetFileDefaults() {
  door.config.maxTime = 999;
  door.config.localColour = true;
  door.config.sysopFirstName = kPlaceholderSysopFirst;
  door.config.sysopLastName = kPlaceholderSysopLast;
  door.config.bbsName = kPlaceholderBbsName;
  door.config.pauseCode = "@PAUSE@";
  door.config.dropFileType = kDropLocalLogon;
  door.config.statusLineOn = true;
  door.config.colour1Flag = false;
  door.config.localScreenOff = false;
  door.config.networkDos = false;
  door.config.useFossil = false;
  door.config.useDigi = false;
  door.caller.lockBaud = 0;
  door.config.connectHost.Clear();
  door.config.connectPort = 0;
  door.config.stdioLink = false;
  door.config.telnet = OnOffAuto::kAuto;
  door.config.callerUtf8 = OnOffAuto::kAuto;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

bool SplitControlLine(std::string_view line, ControlLine* out) {
  *out = ControlLine{};
  if (line.empty() || line[0] == ';' || (line.size() >= 2 && line[1] == ';')) return false;

  // Words: runs of characters other than the blank.
  std::array<std::string_view, 3> words{};
  std::size_t pos = 0;
  std::size_t word1_end = std::string_view::npos;
  for (std::size_t i = 0; i < words.size(); ++i) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    words[i] = line.substr(start, pos - start);
    if (i == 0) word1_end = pos;
  }
  if (words[0].empty()) return false;

  out->word1 = UpCaseStr(words[0]);
  out->word2 = UpCaseStr(words[1]);
  out->word3 = UpCaseStr(words[2]);
  std::string_view rest = line.substr(word1_end);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  out->rest = rest;
  return true;
}

std::string SettleControlName(std::string_view path, std::string_view suffix) {
  // The host keeps long names, so the parts are not held to 8.3; the suffix
  // goes before the first dot of the last component.
  std::size_t name_start = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) {
      name_start = i;
      break;
    }
  }
  std::size_t dot = path.find('.', name_start);
  if (dot == std::string_view::npos) dot = path.size();
  std::string out(path.substr(0, dot));
  out += suffix;
  out += path.substr(dot);
  return out;
}

bool ParseConnectAddress(std::string_view value, ConnectAddress* out) {
  std::string_view host;
  std::string_view port = value;
  if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  // [::1]:2323: an IPv6 address in brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::optional<std::int64_t> number = ParseWholeNumber(port, kPortForm);
  if (!number) return false;
  out->host = host.empty() ? kDefaultConnectHost : host;
  out->port = static_cast<std::uint16_t>(*number);
  return true;
}

bool ParseDoorSwitches(std::string* problem) {
  bool valid = true;
  door.config.startMode = StartMode::kNormal;
  door.config.dropFileDir.Clear();
  door.config.controlSuffix.Clear();
  for (int i = 1; i <= platform::ParamCount(); ++i) {
    std::string arg = UpCaseStr(platform::ParamStr(i));
    if (arg.size() < 2 || arg[0] != '/') continue;
    const DoorSwitch* entry = FindDoorSwitch(arg[1]);
    const std::string_view value = std::string_view(arg).substr(2);
    if (!entry || entry->apply(value)) continue;
    if (valid && problem) {
      *problem = InvalidValueLine(std::string(platform::ParamStr(i)) + " on the command line",
                                  entry->keyword, value);
    }
    valid = false;
  }
  return valid;
}

void ReadControlFile(std::string_view path) {
  SetFileDefaults();
  // The first invalid value ends the start-up only once the whole file has
  // been read: a STDIO line below it (or below a bad switch) still decides
  // that the node's console is the caller's, and so where the error is told.
  std::string problem;
  (void)ParseDoorSwitches(&problem);  // problem names the first invalid switch

  std::string name = SettleControlName(path, door.config.controlSuffix);
  platform::TextFile file(name);
  file.Reset();
  if (platform::IoResult() != 0) {
    file.Assign(kFallbackControlFile);
    file.Reset();
    if (platform::IoResult() != 0) {
      if (!problem.empty()) DoorStartupError(kInvalidParameter, problem);
      DoorStartupError("Configuration file, " + name + ", is missing!",
                       platform::OpenProblem(name) + "; " + std::string(kFallbackControlFile) +
                           " is not there either");
    }
    name = kFallbackControlFile;
  }

  std::string text;
  ControlLine line;
  while (!file.Eof()) {
    file.ReadLine(text, 255);
    if (!SplitControlLine(text, &line)) continue;
    const Keyword* keyword = FindKeyword(line.word1);
    if (keyword && !keyword->apply(line) && problem.empty()) {
      problem = InvalidValueLine(name, line.word1, line.word2);
    }
  }
  file.Close();
  platform::IoResult();
  if (!problem.empty()) DoorStartupError(kInvalidParameter, problem);

  switch (door.config.startMode) {
    case StartMode::kMaintenance:
      door.config.dropFileType = kDropMaintenance;
      break;
    case StartMode::kLocalLogon:
      door.config.dropFileType = kDropLocalLogon;
      break;
    case StartMode::kNormal:
      break;
  }
}

}  // namespace qb
