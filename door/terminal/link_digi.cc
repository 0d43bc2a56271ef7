// The DigiBoard driver: every link operation is a call of the DigiBoard
// driver's interrupt 14h extension (function in AH, the driver port index in
// DX). The board keeps the port's speed itself; the door asks it only to
// apply its settings. Sending waits until the board last reported room
// (transmitter ready), which every carrier check refreshes.

#include "door/terminal/link_drivers.h"
#include "platform/console/pc_interrupts.h"
#include "platform/links/digi_driver.h"
#include "platform/waiting/idle_wait.h"

namespace qb {
namespace {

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
  linkState.openSucceeded = Call(platform::kDigiOpenPort).ah() != platform::kDigiFailed;
  Call(platform::kDigiPrepareSettings);
  Call(platform::kDigiPortSettings, 0);
  linkState.transmitterReady = false;
}

void DigiSetBaud(std::uint32_t) { Call(platform::kDigiApplySettings); }

bool DigiCarrier() {
  platform::Registers regs = Call(platform::kDigiStatus);
  linkState.transmitterReady = (regs.ah() & platform::kDigiTransmitReady) != 0;
  return (regs.al() & platform::kDigiCarrierDetect) != 0;
}

void DigiSend(char ch) {
  while (!linkState.transmitterReady) {
    if (!DigiCarrier()) return;
    if (!linkState.transmitterReady) platform::IdleWait(1);
  }
  platform::Registers regs = Call(platform::kDigiTransmit, static_cast<std::uint8_t>(ch));
  linkState.transmitterReady = (regs.ah() & platform::kDigiTransmitReady) != 0;
}

// A block: each byte as DigiSend sends it; the board then moves its buffer
// to the line at the status call that ends the block (or when it is full).
void DigiWrite(std::string_view bytes) {
  for (const char ch : bytes) DigiSend(ch);
  DigiCarrier();
}

char DigiReceive() {
  if ((Call(platform::kDigiStatus).ah() & platform::kDigiDataReady) == 0) return '\0';
  platform::Registers regs = Call(platform::kDigiReceive);
  if ((regs.ah() & platform::kDigiReceiveErrors) != 0) return '\0';
  return static_cast<char>(regs.al());
}

bool DigiCharReady() { return (Call(platform::kDigiStatus).ah() & platform::kDigiDataReady) != 0; }
void DigiFlush() { Call(platform::kDigiFlush); }
void DigiClose(int) {}
LinkInformation DigiInfo() { return LinkInformation{}; }

}  // namespace

const LinkOperations kDigiLink{
    DigiOpen,    DigiSetBaud,   DigiSend,  DigiWrite, DigiReceive,
    DigiCarrier, DigiCharReady, DigiFlush, DigiClose, DigiInfo,
};

}  // namespace qb
