// The FOSSIL driver: every link operation is one or two FOSSIL calls
// (function in AH, the driver port index in DX). An extended FOSSIL is set up
// by the BBS and stays so: the door neither initialises it, nor sets its
// speed, nor deinitialises it.

#include <algorithm>
#include <array>

#include "door/session/door_session.h"
#include "door/terminal/link.h"
#include "door/terminal/link_drivers.h"
#include "platform/console/pc_interrupts.h"
#include "platform/links/fossil_driver.h"
#include "platform/waiting/idle_wait.h"

namespace qb {
namespace {

constexpr std::size_t kIdentMax = 62;

platform::Registers Call(std::uint8_t function, int port_index, std::uint8_t al = 0) {
  platform::Registers regs;
  regs.ax = static_cast<std::uint16_t>((function << 8) | al);
  regs.dx = static_cast<std::uint16_t>(port_index);
  platform::FossilInt14(regs);
  return regs;
}

std::uint16_t Status() { return Call(platform::kFossilStatus, linkState.driverPortIndex).ax; }

void FossilOpen(int port) {
  linkState.currentPort = port;
  linkState.driverPortIndex = port - 1;
  if (door.config.extendedFossil) {
    Call(platform::kFossilPurgeOutput, linkState.driverPortIndex);
    Call(platform::kFossilPurgeInput, linkState.driverPortIndex);
    linkState.openSucceeded = true;
    return;
  }
  Call(platform::kFossilDeinitialise, linkState.driverPortIndex);
  linkState.openSucceeded =
      Call(platform::kFossilInitialise, linkState.driverPortIndex).ax == platform::kFossilSignature;
}

void FossilSetBaud(std::uint32_t bits_per_second) {
  if (door.config.extendedFossil) return;
  bool extended = false;
  platform::Registers regs;
  regs.set_ah(platform::kFossilSetSpeed);
  regs.set_al(FossilSpeedCode(bits_per_second, linkState.bnu, &extended));
  regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
  if (extended) regs.bx = regs.cx = platform::kFossilBnuExtended;
  platform::FossilInt14(regs);
}

void FossilSend(char ch) {
  Call(platform::kFossilTransmit, linkState.driverPortIndex, static_cast<std::uint8_t>(ch));
}

char FossilReceive() {
  if ((Status() & platform::kFossilDataReady) == 0) return '\0';
  return static_cast<char>(Call(platform::kFossilReceive, linkState.driverPortIndex).al());
}

bool FossilCarrier() { return (Status() & platform::kFossilCarrierDetect) != 0; }
bool FossilCharReady() { return (Status() & platform::kFossilDataReady) != 0; }
void FossilFlush() { Call(platform::kFossilFlushOutput, linkState.driverPortIndex); }
// A block through function 19h (write block, no wait): the driver takes
// what fits and says how much; the rest waits for room as function 01h
// would. A lost carrier gives the rest up.
void FossilWrite(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    platform::Registers regs;
    regs.set_ah(platform::kFossilWriteBlock);
    regs.cx = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - at, 0xFFFF));
    regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
    regs.es_di = const_cast<char*>(bytes.data() + at);
    platform::FossilInt14(regs);
    at += std::min<std::size_t>(regs.ax, regs.cx);
    if (at < bytes.size() && regs.ax == 0) {
      if (!FossilCarrier()) return;
      platform::IdleWait(1);
    }
  }
}

void FossilClose(int port) { Call(platform::kFossilDeinitialise, port - 1); }

LinkInformation FossilInfo() {
  platform::FossilDriverInfo record;
  platform::Registers regs;
  regs.set_ah(platform::kFossilDriverInfo);
  regs.cx = platform::kFossilInfoSize;
  regs.dx = static_cast<std::uint16_t>(linkState.driverPortIndex);
  regs.es_di = &record;
  platform::FossilInt14(regs);

  LinkInformation info;
  info.receive_size = record.input_size;
  info.receive_free = record.input_free;
  info.transmit_size = record.output_size;
  info.transmit_free = record.output_free;
  if (record.ident != nullptr) {
    for (std::size_t i = 0; i < kIdentMax && record.ident[i] != '\0'; ++i) {
      info.ident += record.ident[i];
    }
  }
  return info;
}

}  // namespace

const LinkOperations kFossilLink{
    FossilOpen,    FossilSetBaud,   FossilSend,  FossilWrite, FossilReceive,
    FossilCarrier, FossilCharReady, FossilFlush, FossilClose, FossilInfo,
};

}  // namespace qb
