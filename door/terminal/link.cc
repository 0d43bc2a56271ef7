// The caller's link: one small set of operations (open, speed, send, write,
// receive, carrier, data waiting, flush, close) carried out by the driver
// chosen at start-up. Each driver is a table of operations in its own file;
// this file holds the choice, the session's open and close, the collected
// caller output, and the FOSSIL speed codes.

#include "door/terminal/link.h"

#include <array>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/terminal/link_drivers.h"
#include "platform/console/pc_interrupts.h"
#include "platform/links/digi_driver.h"
#include "platform/text/cp437.h"
#include "platform/waiting/wait_hooks.h"

namespace qb {

// Shared with every driver: an open records the port, the index and the result here, and later
// calls go by them.
LinkState linkState;
DescriptorLink descriptorLink;
std::string descriptorLinkFailure;

namespace {

// Caller output waiting for the next push, and whether a push is running (a
// driver waiting for room idles, and every idle wait pushes).
std::string pendingOutput;
bool pushing = false;

// A UTF-8 caller's input, decoded into code page 437 characters not yet
// received.
bool callerUtf8 = false;
platform::Utf8ToCp437 utf8Input;
std::string decodedInput;
std::size_t decodedAt = 0;

// Replacing the decoder also drops a character of which only some bytes have arrived, so its start
// cannot join input that comes later.
void ResetCallerInput() {
  utf8Input = platform::Utf8ToCp437{};
  decodedInput.clear();
  decodedAt = 0;
}

// Decodes what the driver has until a whole character comes out.
bool DecodedCharReady(const LinkOperations& d) {
  if (decodedAt < decodedInput.size()) return true;
  decodedInput.clear();
  decodedAt = 0;
  while (decodedInput.empty() && d.charReady()) utf8Input.Feed(d.receive(), decodedInput);
  // False also when the driver ran dry in the middle of a character; the bytes already fed stay in
  // utf8Input, and the next call goes on from there.
  return !decodedInput.empty();
}

// Looked up anew for each operation, so a Select call takes effect at the next one. Callers check
// for nullptr, which a value outside the enumeration gives.
const LinkOperations* Driver() {
  switch (linkState.driver) {
    case LinkDriver::kFossil:
      return &kFossilLink;
    case LinkDriver::kInternal:
      return &kInternalLink;
    case LinkDriver::kDigi:
      return &kDigiLink;
    case LinkDriver::kSocket:
      return &kSocketLink;
    case LinkDriver::kStdio:
      return &kStdioLink;
  }
  return nullptr;
}

// Must stay a compile-time constant: the internal driver builds its port table during static
// initialisation in another source file and reads these values through DefaultPorts.
constexpr PortTable kDefaultPorts{{0x3F8, 0x2F8, 0x3E8, 0x2E8}, {4, 3, 4, 3}};

// Both bounds are inclusive. The standard codes repeat at high speeds (43h serves 300 and 57600),
// while BNU tells them apart by bnuExtended.
struct SpeedCodeRow {
  std::uint32_t low, high;
  std::uint8_t standard, bnu;
  bool bnuExtended;  // BX = CX = 69DCh
};

// Each code already holds 03h: 8 data bits, no parity, 1 stop bit.
constexpr std::array<SpeedCodeRow, 11> kFossilSpeedCodes{{
    {300, 300, 0x43, 0x43, false},
    {600, 600, 0x63, 0x63, false},
    {1200, 1200, 0x83, 0x83, false},
    {2400, 2400, 0xA3, 0xA3, false},
    {4800, 4800, 0xC3, 0xC3, false},
    {9600, 9600, 0xE3, 0xE3, false},
    {9601, 19200, 0x03, 0x03, false},
    {19201, 38400, 0x23, 0x23, false},
    {38401, 57600, 0x43, 0x63, true},
    {57601, 76800, 0x63, 0x83, true},
    {76801, UINT32_MAX, 0x83, 0x83, true},
}};
constexpr std::uint8_t kOtherSpeedCode = 0x03;  // any other speed up to 9600

struct DigiAdapter {
  std::uint8_t code;
  const char* name;
};
constexpr std::array<DigiAdapter, 5> kDigiAdapters{{
    {1, "COM/Xi"},
    {2, "MC/Xi"},
    {3, "PC/Xe"},
    {4, "PC/Xi"},
    {5, "PC/Xm"},
}};

constexpr std::size_t kDigiNameMax = 8;  // with its terminating zero

}  // namespace

// Resets the dispatcher's state only: it closes no port and leaves the wait hook as it is. Output
// still collected is dropped, not sent.
void InitSerialLayer() {
  linkState = LinkState{};
  descriptorLink = DescriptorLink{};
  descriptorLinkFailure.clear();
  pendingOutput.clear();
  callerUtf8 = false;
  ResetCallerInput();
  InternalSetPorts(kDefaultPorts);
}

std::string SelectFossil() {
  linkState.driver = LinkDriver::kFossil;
  linkState.driverPortIndex = 0;  // the information call comes before the open
  std::string ident = LinkInfo().ident;
  // Kept for FossilSetBaud, which picks the speed code by it. Upper-casing lets any spelling of
  // the name match.
  linkState.bnu = UpCaseStr(ident).find("BNU") != std::string::npos;
  return ident;
}

std::string SelectDigi() {
  linkState.driver = LinkDriver::kDigi;
  platform::Registers regs;
  regs.set_ah(platform::kDigiDriverQuery);
  regs.set_al(platform::kDigiQueryName);
  regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
  platform::DigiInt14(regs);
  std::string text;
  if (const char* name = static_cast<const char*>(regs.es_di); name != nullptr) {
    for (std::size_t i = 0; i < kDigiNameMax && name[i] != '\0'; ++i) text += name[i];
  }

  regs = platform::Registers{};
  regs.set_ah(platform::kDigiDriverQuery);
  regs.set_al(platform::kDigiQueryVersion);
  regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
  platform::DigiInt14(regs);
  bool version_known = regs.ah() != platform::kDigiFailed;
  std::uint16_t first = regs.bx, second = regs.cx;
  text += version_known ? " Version[" + std::to_string(first) + "] : " : std::string(" ");

  regs = platform::Registers{};
  regs.set_ah(platform::kDigiDriverQuery);
  regs.set_al(platform::kDigiQueryAdapter);
  regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
  platform::DigiInt14(regs);
  if (regs.ah() != platform::kDigiFailed) {
    std::string adapter = std::to_string(regs.al());
    for (const DigiAdapter& a : kDigiAdapters) {
      if (a.code == regs.al()) adapter = a.name;
    }
    text += adapter;
  }
  if (version_known) text += std::to_string(second);
  return text;
}

void SelectInternal() { linkState.driver = LinkDriver::kInternal; }

// Only stores the settings; the descriptor is opened by the next LinkOpen, which reads them from
// descriptorLink.
void SelectDescriptorLink(const DescriptorLink& link) {
  linkState.driver = link.source == DescriptorLink::Source::kStandardStreams ? LinkDriver::kStdio
                                                                             : LinkDriver::kSocket;
  descriptorLink = link;
  descriptorLinkFailure.clear();
}

std::string LinkFailureText() {
  // The driver is checked because selecting a serial driver does not clear the text of an earlier
  // descriptor link.
  const bool descriptor =
      linkState.driver == LinkDriver::kSocket || linkState.driver == LinkDriver::kStdio;
  return descriptor ? descriptorLinkFailure : std::string();
}

PortTable DefaultPorts() { return kDefaultPorts; }

void SetPorts(const PortTable& ports) { InternalSetPorts(ports); }

// The open comes first because it sets the port that the speed call uses. The wait hook comes
// last, so idle waits push only once the link has been opened. sessionLinkOpen is set whatever the
// result, which LinkOpenSucceeded tells.
void OpenSessionLink() {
  LinkOpen(door.caller.comPort);
  // A locked speed wins over the caller's: lockBaud 38400 with baudRate 2400 sets 38400.
  LinkSetBaud(door.caller.lockBaud != 0 ? door.caller.lockBaud : door.caller.baudRate);
  door.terminal.sessionLinkOpen = true;
  platform::SetWaitPreparation(LinkPush);
}

void CloseSessionLink() {
  platform::SetWaitPreparation(nullptr);
  // Must come before the clear below, which discards whatever the flush could not push.
  if (door.terminal.sessionLinkOpen) LinkFlush();
  pendingOutput.clear();
  if (!door.config.extendedFossil) LinkClose(door.caller.comPort);
  door.terminal.sessionLinkOpen = false;
}

bool LinkOpenSucceeded() { return linkState.openSucceeded; }
LinkDriver CurrentLinkDriver() { return linkState.driver; }

void LinkOpen(int port) {
  if (const LinkOperations* d = Driver()) d->open(port);
}
void LinkSetBaud(std::uint32_t bits_per_second) {
  if (const LinkOperations* d = Driver()) d->setBaud(bits_per_second);
}
// Goes straight to the driver, past the collected output and the UTF-8 conversion; call LinkPush
// first where the order matters.
void LinkSend(char ch) {
  if (const LinkOperations* d = Driver()) d->send(ch);
}
void LinkWrite(std::string_view text) { pendingOutput += text; }

void LinkPush() {
  // A driver waiting for room idles, and the idle wait calls back here. The inner call returns at
  // once, and text collected meanwhile waits for the next push.
  if (pendingOutput.empty() || pushing) return;
  const LinkOperations* d = Driver();
  pushing = true;
  // Taken out first: more output may be collected while the driver waits.
  static std::string block;
  block.clear();
  block.swap(pendingOutput);
  // The conversion follows the setting at the time of the push, not of LinkWrite. Without a driver
  // the block is dropped.
  if (d != nullptr) d->write(callerUtf8 ? platform::Cp437ToUtf8(block) : block);
  pushing = false;
}

// Counts code page 437 bytes, before any conversion to UTF-8.
std::size_t LinkPending() { return pendingOutput.size(); }

void SetCallerUtf8(bool on) {
  callerUtf8 = on;
  ResetCallerInput();
}

char LinkReceive() {
  const LinkOperations* d = Driver();
  if (d == nullptr) return '\0';
  if (!callerUtf8) return d->receive();
  // A received zero byte looks the same as no input; LinkCharReady tells them apart.
  return DecodedCharReady(*d) ? decodedInput[decodedAt++] : '\0';
}
bool LinkCarrier() {
  const LinkOperations* d = Driver();
  return d != nullptr && d->carrier();
}
bool LinkCharReady() {
  const LinkOperations* d = Driver();
  if (d == nullptr) return false;
  // For a UTF-8 caller this check already takes bytes from the driver; the decoded character waits
  // in decodedInput for LinkReceive.
  return callerUtf8 ? DecodedCharReady(*d) : d->charReady();
}
void LinkFlush() {
  LinkPush();
  if (const LinkOperations* d = Driver()) d->flush();
}
void LinkClose(int port) {
  if (const LinkOperations* d = Driver()) d->close(port);
}
LinkInformation LinkInfo() {
  const LinkOperations* d = Driver();
  return d != nullptr ? d->info() : LinkInformation{};
}

// The first row holding the speed decides: 57600 gives 43h on a standard driver, and 63h with
// *extended true on BNU. A speed between rows, such as 1800, keeps kOtherSpeedCode.
std::uint8_t FossilSpeedCode(std::uint32_t bits_per_second, bool bnu, bool* extended) {
  bool ext = false;
  std::uint8_t code = kOtherSpeedCode;
  for (const SpeedCodeRow& row : kFossilSpeedCodes) {
    if (bits_per_second >= row.low && bits_per_second <= row.high) {
      code = bnu ? row.bnu : row.standard;
      ext = bnu && row.bnuExtended;
      break;
    }
  }
  // Written for every speed, false included, so the caller's old value never remains; a null
  // pointer is allowed.
  if (extended != nullptr) *extended = ext;
  return code;
}

}  // namespace qb
