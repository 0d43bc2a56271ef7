// Reading the node control file: keyword lines, one keyword per line, looked
// up in a table in the table's order; the BBSTYPE words are a second table.
// A keyword that is not in the table is ignored, so LORD's own keywords in
// NODE<n>.DAT pass unharmed. Numbers are lenient (not a number reads as 0)
// and keep their low bits in a narrower field.
#include "door/startup/control_file.h"

#include <array>
#include <cstdint>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/startup_error.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/process/program_arguments.h"

namespace qb {
namespace {

constexpr std::string_view kFallbackControlFile = "zizidi.ctl";
constexpr std::string_view kInvalidParameter = "Invalid parameter";

struct BbsTypeWord {
  std::string_view word;
  std::uint8_t drop_file_type;
};

constexpr auto kBbsTypes = std::to_array<BbsTypeWord>({
    {"LOCAL", kDropLocalLogon},
    {"QUICK", kDropQuickBbs},
    {"QBBS", kDropQuickBbs},
    {"PCBOARD12", kDropPcboard12},
    {"PCB12", kDropPcboard12},
    {"WWIV", kDropChainTxt},
    {"PCBOARD15", kDropPcboard15},
    {"PCB15", kDropPcboard15},
    {"RBBS", kDropRbbs},
    {"RBBS16+", kDropRbbs},
    {"PHOENIX", kDropInfoBbs},
    {"DORINFO1", kDropDorinfo1},
    {"PCBOARD14", kDropPcboard14},
    {"PCB14", kDropPcboard14},
    {"DOORSYS", kDropDoorSys},
    {"SPITFIRE", kDropSfDoors},
    {"2AM", kDropJumper},
    {"TRIBBS", kDropTriBbs},
    {"DOOR32", kDropDoor32},
});

void SetPort(std::size_t index, const ControlLine& line) {
  door.config.portBase[index] = static_cast<std::uint16_t>(ReadHexNumber(line.word2));
  door.config.portIrq[index] = static_cast<std::uint8_t>(ReadNumber(line.word3));
}

enum class Setting {
  kSysopFirst,
  kSysopLast,
  kBbsName,
  kBbsType,
  kStatus,
  kDigi,
  kFossil,
  kExtendedFossil,
  kLockBaud,
  kPort1,
  kPort2,
  kPort3,
  kPort4,
  kStatusFore,
  kStatusBack,
  kMaxTime,
  kColour,
  kMono,
  kColour1,
  kComPort,
  kPauseCode,
  kDropDir,
  kConnect,
  kTelnet,
  kStdio,
  kUtf8,
};

struct Keyword {
  std::string_view word;
  Setting setting;
};

// Looked up in this order; the first match applies.
constexpr auto kKeywords = std::to_array<Keyword>({
    {"SYSOPFIRST", Setting::kSysopFirst}, {"SYSOPLAST", Setting::kSysopLast},
    {"BBSNAME", Setting::kBbsName},       {"BBSTYPE", Setting::kBbsType},
    {"STATUS", Setting::kStatus},         {"DIGI", Setting::kDigi},
    {"FOSSIL", Setting::kFossil},         {"XFOSSIL", Setting::kExtendedFossil},
    {"LOCKBAUD", Setting::kLockBaud},     {"PORT1", Setting::kPort1},
    {"PORT2", Setting::kPort2},           {"PORT3", Setting::kPort3},
    {"PORT4", Setting::kPort4},           {"STATFORE", Setting::kStatusFore},
    {"STATBACK", Setting::kStatusBack},   {"MAXTIME", Setting::kMaxTime},
    {"COLOR", Setting::kColour},          {"MONO", Setting::kMono},
    {"COLOR1", Setting::kColour1},        {"COMPORT", Setting::kComPort},
    {"PAUSECODE", Setting::kPauseCode},   {"BBSDROP", Setting::kDropDir},
    {"CONNECT", Setting::kConnect},       {"TELNET", Setting::kTelnet},
    {"STDIO", Setting::kStdio},           {"UTF8", Setting::kUtf8},
});

// The switches that set what a keyword sets; the rest of the argument is the
// keyword's word 2.
struct SwitchLetter {
  char letter;
  Setting setting;
};
constexpr auto kKeywordSwitches = std::to_array<SwitchLetter>({
    {'A', Setting::kConnect},
    {'T', Setting::kTelnet},
    {'S', Setting::kStdio},
    {'U', Setting::kUtf8},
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
bool SetOnOffAuto(std::string_view word, OnOffAuto* out) {
  for (const OnOffAutoWord& entry : kOnOffAutoWords) {
    if (word == entry.word) {
      *out = entry.value;
      return true;
    }
  }
  return false;
}

bool SetConnect(std::string_view value) {
  ConnectAddress address;
  if (!ParseConnectAddress(value, &address)) return false;
  door.config.connectHost = address.host;
  door.config.connectPort = address.port;
  return true;
}

bool SetBbsType(std::string_view word) {
  for (const BbsTypeWord& type : kBbsTypes) {
    if (word == type.word) {
      door.config.dropFileType = type.drop_file_type;
      return true;
    }
  }
  return false;
}

// Returns false for the invalid-parameter error.
bool ApplySetting(Setting setting, const ControlLine& line) {
  switch (setting) {
    case Setting::kSysopFirst:
      door.config.sysopFirstName = line.rest;
      break;
    case Setting::kSysopLast:
      door.config.sysopLastName = line.rest;
      break;
    case Setting::kBbsName:
      door.config.bbsName = line.rest;
      break;
    case Setting::kBbsType:
      return SetBbsType(line.word2);
    case Setting::kStatus:
      if (line.word2.view() == "OFF") {
        door.config.statusLineOn = false;
      } else if (line.word2.view() == "ON") {
        door.config.statusLineOn = true;
      } else {
        return false;
      }
      break;
    case Setting::kDigi:
      door.config.useDigi = true;
      break;
    case Setting::kFossil:
      door.config.useFossil = true;
      break;
    case Setting::kExtendedFossil:
      door.config.useFossil = true;
      door.config.extendedFossil = true;
      break;
    case Setting::kLockBaud:
      door.caller.lockBaud = static_cast<std::uint32_t>(ReadNumber(line.word2));
      break;
    case Setting::kPort1:
      SetPort(0, line);
      break;
    case Setting::kPort2:
      SetPort(1, line);
      break;
    case Setting::kPort3:
      SetPort(2, line);
      break;
    case Setting::kPort4:
      SetPort(3, line);
      break;
    case Setting::kStatusFore:
      door.config.statusFore = static_cast<std::uint8_t>(ReadNumber(line.word2));
      break;
    case Setting::kStatusBack:
      door.config.statusBack = static_cast<std::uint8_t>(ReadNumber(line.word2));
      break;
    case Setting::kMaxTime:
      door.config.maxTime = static_cast<std::uint16_t>(ReadNumber(line.word2));
      break;
    case Setting::kColour:
      door.config.localColour = true;
      break;
    case Setting::kMono:
      door.config.localColour = false;
      break;
    case Setting::kColour1:
      door.config.colour1Flag = true;
      break;
    case Setting::kComPort:
      door.caller.comPort = static_cast<std::uint8_t>(ReadNumber(line.word2));
      break;
    case Setting::kPauseCode:
      door.config.pauseCode = line.rest;
      break;
    case Setting::kDropDir:
      door.config.dropFileDir = WithTrailingBackslash(line.rest);
      break;
    case Setting::kConnect:
      return SetConnect(line.word2);
    case Setting::kTelnet:
      return SetOnOffAuto(line.word2, &door.config.telnet);
    case Setting::kStdio:
      // STDIO alone is on; STDIO OFF must not read as on.
      if (line.word2.empty() || line.word2.view() == "ON") {
        door.config.stdioLink = true;
      } else if (line.word2.view() == "OFF") {
        door.config.stdioLink = false;
      } else {
        return false;
      }
      break;
    case Setting::kUtf8:
      return SetOnOffAuto(line.word2, &door.config.callerUtf8);
  }
  return true;
}

// Returns false for the invalid-parameter error.
bool ApplyControlLine(const ControlLine& line) {
  for (const Keyword& keyword : kKeywords) {
    if (line.word1 == keyword.word) return ApplySetting(keyword.setting, line);
  }
  return true;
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

// A switch that sets what a keyword sets; false for a value the keyword
// would reject.
bool ApplyKeywordSwitch(char letter, std::string_view value) {
  for (const SwitchLetter& entry : kKeywordSwitches) {
    if (entry.letter == letter) {
      ControlLine line;
      line.word2 = value;
      line.rest = value;
      return ApplySetting(entry.setting, line);
    }
  }
  return true;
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
  if (port.empty() || port.size() > 5) return false;
  std::uint32_t number = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (number == 0 || number > 65535) return false;
  out->host = host.empty() ? kDefaultConnectHost : host;
  out->port = static_cast<std::uint16_t>(number);
  return true;
}

bool ParseDoorSwitches() {
  bool valid = true;
  door.config.startMode = StartMode::kNormal;
  door.config.dropFileDir.Clear();
  door.config.controlSuffix.Clear();
  for (int i = 1; i <= platform::ParamCount(); ++i) {
    std::string arg = UpCaseStr(platform::ParamStr(i));
    if (arg.size() < 2 || arg[0] != '/') continue;
    std::string_view value = std::string_view(arg).substr(2);
    switch (arg[1]) {
      case 'B':
        door.caller.lockBaud = static_cast<std::uint32_t>(ReadNumber(value));
        break;
      case 'C':
        door.caller.comPort = static_cast<std::uint8_t>(ReadNumber(value));
        break;
      case 'F':
      case 'H':
        door.config.startMode = StartMode::kMaintenance;
        break;
      case 'L':
        door.config.startMode = StartMode::kLocalLogon;
        break;
      case 'M':
        door.config.controlSuffix = value;
        break;
      case 'N':
        door.caller.nodeNumber = static_cast<std::uint8_t>(ReadNumber(value));
        break;
      case 'P':
        door.config.dropFileDir = WithTrailingBackslash(value);
        break;
      case 'R':
        door.config.ripLocal = true;
        break;
      case 'V':
        door.config.localScreenOff = true;
        break;
      case 'W':
        door.config.networkDos = true;
        break;
      default:
        if (!ApplyKeywordSwitch(arg[1], value)) valid = false;
        break;
    }
  }
  return valid;
}

void ReadControlFile(std::string_view path) {
  SetFileDefaults();
  if (!ParseDoorSwitches()) DoorStartupError(kInvalidParameter);

  std::string name = SettleControlName(path, door.config.controlSuffix);
  platform::TextFile file(name);
  file.Reset();
  if (platform::IoResult() != 0) {
    file.Assign(kFallbackControlFile);
    file.Reset();
    if (platform::IoResult() != 0) {
      DoorStartupError("Configuration file, " + name + ", is missing!");
    }
  }

  std::string text;
  ControlLine line;
  while (!file.Eof()) {
    file.ReadLine(text, 255);
    if (!SplitControlLine(text, &line)) continue;
    if (!ApplyControlLine(line)) {
      file.Close();
      platform::IoResult();
      DoorStartupError(kInvalidParameter);
    }
  }
  file.Close();
  platform::IoResult();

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
