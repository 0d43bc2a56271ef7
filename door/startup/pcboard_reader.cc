// PCBOARD.SYS, the binary system file of PCBoard, in its two layouts: the
// 12 layout keeps the caller's time as three Microsoft Binary Format singles
// (seconds), the 14/15 layout as a 16-bit count of minutes; 15 adds a RIP bit.
// Only the first 128 bytes are read. A shorter file reads as if the rest were
// zero bytes, so its missing fields come out empty or 0.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/drop_files.h"
#include "door/startup/drop_readers.h"
#include "door/startup/split_name.h"
#include "door/startup/startup_error.h"
#include "platform/files/io_result.h"
#include "platform/files/path_problem.h"
#include "platform/files/record_file.h"

namespace qb {
namespace {

constexpr std::size_t kRecordSize = 128;
using PcbRecord = unsigned char[kRecordSize];

void ReadPcboardRecord(std::string_view file_name, std::string_view error_text, PcbRecord& record) {
  for (unsigned char& byte : record) byte = 0;
  const std::string path = door.config.dropFileDir + file_name;
  platform::RecordFile file(path);
  // Byte records, so a short file is read up to its end and no further.
  file.Reset(1, platform::RecordFile::Access::kReadOnly);
  if (platform::IoResult() != 0) DoorStartupError(error_text, platform::OpenProblem(path));
  for (unsigned char& byte : record) {
    file.Read(&byte);
    if (platform::PendingIoResult() != 0) break;
  }
  platform::IoResult();
  file.Close();
  platform::IoResult();
}

std::string_view Field(const PcbRecord& record, std::size_t offset, std::size_t size) {
  return {reinterpret_cast<const char*>(record) + offset, size};
}

bool IsPad(char c) { return c == ' ' || c == '\0'; }

// Blanks and zero bytes trimmed at both ends, but never below one character.
std::string_view TrimPadded(std::string_view text) {
  while (text.size() > 1 && IsPad(text.back())) text.remove_suffix(1);
  while (text.size() > 1 && IsPad(text.front())) text.remove_prefix(1);
  return text;
}

// The caller's time in the 12 layout: (first + second - third) seconds over
// the whole parts, in minutes rounded half away from zero, at most 255. A
// count below zero (the time is used up) gives 0 minutes, so the time check
// ends the session at once.
std::int16_t Pcboard12Minutes(const PcbRecord& record) {
  double seconds = std::trunc(MbfSingleToDouble(record + 72)) +
                   std::trunc(MbfSingleToDouble(record + 76)) -
                   std::trunc(MbfSingleToDouble(record + 80));
  double minutes = std::round(seconds / 60.0);
  if (minutes > 255.0) return 255;
  if (minutes < 0.0) return 0;
  return static_cast<std::int16_t>(minutes);
}

CallerInfo ReadPcboard14Or15(CallerInfo caller, bool rip_bit) {
  PcbRecord record;
  ReadPcboardRecord("PCBoard.Sys", "... Unable to open pcboard.sys file...", record);

  switch (record[11]) {
    case 'Y':
      caller.graphicsLevel = kGraphicsAnsi;
      break;
    case 'N':
    case '7':
      caller.graphicsLevel = kGraphicsPlain;
      break;
    default:
      break;
  }
  std::string_view speed = Field(record, 13, 5);
  while (!speed.empty() && speed.back() == ' ') speed.remove_suffix(1);
  caller.baudRate = static_cast<std::uint32_t>(ReadNumber(speed));
  if (Field(record, 18, 5) == "Local") caller.baudRate = 0;
  caller.userFirstName = TrimPadded(Field(record, 25, 15));
  std::string_view full_name = TrimPadded(Field(record, 84, 25));
  std::size_t blank = full_name.find(' ');
  caller.userLastName =
      blank == std::string_view::npos ? full_name : TrimPadded(full_name.substr(blank + 1));
  caller.minutesAllowed = static_cast<std::int16_t>(record[109] | (record[110] << 8));
  caller.comPort = static_cast<std::uint8_t>(ReadNumber(Field(record, 125, 1)));
  if (caller.baudRate == 0) caller.comPort = 0;
  if (rip_bit && (record[127] & 2) != 0) caller.graphicsLevel = kGraphicsRip;

  caller.securityLevel = 50;
  caller.localMode = caller.baudRate == 0 || caller.comPort == 0;
  return caller;
}

}  // namespace

double MbfSingleToDouble(const unsigned char bytes[4]) {
  if (bytes[3] == 0) return 0.0;
  std::uint32_t mantissa = static_cast<std::uint32_t>(bytes[0]) |
                           static_cast<std::uint32_t>(bytes[1]) << 8 |
                           static_cast<std::uint32_t>(bytes[2] | 0x80) << 16;
  double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(bytes[3]) - 128 - 24);
  return (bytes[2] & 0x80) != 0 ? -value : value;
}

CallerInfo ReadPcboard12(CallerInfo caller) {
  caller.securityLevel = 0;
  caller.localMode = false;
  PcbRecord record;
  ReadPcboardRecord("PCBOARD.SYS", "Can't read system file PCBOARD.SYS", record);

  std::string_view speed = Field(record, 10, 2);
  caller.baudRate = 300;
  if (speed == "12") {
    caller.baudRate = 1200;
  } else if (speed[0] == '2') {
    caller.baudRate = 2400;
  } else if (speed[0] == '4') {
    caller.baudRate = 4800;
  } else if (speed[0] == '9') {
    caller.baudRate = 9600;
  } else if (speed == "19") {
    caller.baudRate = 19200;
  } else if (speed[0] == 'L') {
    caller.localMode = true;
  }
  SplitName(Field(record, 14, 25), &caller.userFirstName, &caller.userLastName, true);
  caller.graphicsLevel = record[57] == '0' ? kGraphicsPlain : kGraphicsAnsi;
  caller.minutesAllowed = Pcboard12Minutes(record);
  return caller;
}

CallerInfo ReadPcboard15(CallerInfo caller) {
  return ReadPcboard14Or15(std::move(caller), door.config.dropFileType == kDropPcboard15);
}

}  // namespace qb
