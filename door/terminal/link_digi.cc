// The DigiBoard driver: every link operation is a call of the DigiBoard
// driver's interrupt 14h extension (function in AH, the driver port index in
// DX). The board keeps the port's speed itself; the door asks it only to
// apply its settings. Sending waits until the board last reported room
// (transmitter ready), which every carrier check refreshes.

#include "door/terminal/link_drivers.h"
#include "platform/idle_wait.h"
#include "platform/pc_interrupts.h"

namespace qb {
namespace {

constexpr std::uint8_t kFailed = 0xFF;
constexpr std::uint8_t kDataReady = 0x01;       // AH of 03h
constexpr std::uint8_t kTransmitReady = 0x20;   // AH of 01h and 03h
constexpr std::uint8_t kReceiveErrors = 0x8E;   // AH of 02h: 80h, 08h, 04h, 02h
constexpr std::uint8_t kCarrierDetect = 0x80;   // AL of 03h

platform::Registers Call(std::uint8_t function, std::uint8_t al = 0) {
  platform::Registers regs;
  regs.ax = static_cast<std::uint16_t>((function << 8) | al);
  regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
  platform::DigiInt14(regs);
  return regs;
}

void DigiOpen(int port) {
  linkState.currentPort = port;
  linkState.driverPortIndex = port - 1;
  linkState.openSucceeded = Call(0x0C).ah() != kFailed;
  Call(0xF4);
  Call(0x05, 0);
  linkState.transmitterReady = false;
}

void DigiSetBaud(std::uint32_t) { Call(0x09); }

bool DigiCarrier() {
  platform::Registers regs = Call(0x03);
  linkState.transmitterReady = (regs.ah() & kTransmitReady) != 0;
  return (regs.al() & kCarrierDetect) != 0;
}

void DigiSend(char ch) {
  while (!linkState.transmitterReady) {
    if (!DigiCarrier()) return;
    if (!linkState.transmitterReady) platform::IdleWait(1);
  }
  platform::Registers regs = Call(0x01, static_cast<std::uint8_t>(ch));
  linkState.transmitterReady = (regs.ah() & kTransmitReady) != 0;
}

char DigiReceive() {
  if ((Call(0x03).ah() & kDataReady) == 0) return '\0';
  platform::Registers regs = Call(0x02);
  if ((regs.ah() & kReceiveErrors) != 0) return '\0';
  return static_cast<char>(regs.al());
}

bool DigiCharReady() { return (Call(0x03).ah() & kDataReady) != 0; }
void DigiFlush() { Call(0x11); }
void DigiClose(int) {}
LinkInformation DigiInfo() { return LinkInformation{}; }

}  // namespace

const LinkOperations kDigiLink{
    DigiOpen,      DigiSetBaud, DigiSend,  DigiReceive, DigiCarrier,
    DigiCharReady, DigiFlush,   DigiClose, DigiInfo,
};

}  // namespace qb
