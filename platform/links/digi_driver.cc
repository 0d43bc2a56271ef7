// The DigiBoard stand-in: answers the calls of the DigiBoard driver's
// interrupt 14h extension (function in AH, port index in DX: 0 = COM1) over
// the COM ports of serial_port.h, with a 4096-byte transmit and receive
// buffer of its own per port, filled and drained on every call but a
// transmit (see Transmit). The board keeps each port's speed in its own
// settings; the door only asks it to apply them (09h). The fixed answers are described in
// digi_driver.h.

#include "platform/links/digi_driver.h"

#include <array>

#include "platform/console/pc_interrupts.h"
#include "platform/links/serial_port.h"
#include "platform/links/serial_ring.h"

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr std::uint8_t kLineFormat = 0x03;  // 8 data bits, no parity, 1 stop bit

struct DigiPort {
  bool active = false;
  SerialRing transmit, receive;
  std::uint32_t speed = kDigiPortSpeed;
};

std::array<DigiPort, kMaxComPorts> ports;
std::uint8_t adapter_code = kDigiAdapterCode;
bool version_call_answered = true;

void Pump(int com, DigiPort& p) {
  if (p.active) PumpSerialRings(com, p.transmit, p.receive);
}

// The line status as the buffers stand.
std::uint8_t BufferStatus(int com, const DigiPort& p) {
  if (!p.active) return 0;
  std::uint8_t status = 0;
  if (!p.receive.empty()) status |= kDigiDataReady;
  if (!p.transmit.full()) status |= kDigiTransmitReady;
  if (p.transmit.empty() && ComOutputDrained(com)) status |= kDigiTransmitEmpty;
  return status;
}

std::uint8_t LineStatus(int com, DigiPort& p) {
  Pump(com, p);
  return BufferStatus(com, p);
}

void Status(int com, DigiPort& p, Registers& regs) {
  regs.set_ah(LineStatus(com, p));
  std::uint8_t modem = 0;
  if (p.active && ComCarrier(com)) modem |= kDigiCarrierDetect;
  if (p.active && ComClearToSend(com)) modem |= kDigiClearToSend;
  regs.set_al(modem);
}

void OpenPort(int com, DigiPort& p, Registers& regs) {
  if (!p.active) {
    if (!ComOpen(com)) {
      regs.set_ah(kDigiFailed);
      return;
    }
    p.transmit.Allocate(kBufferSize);
    p.receive.Allocate(kBufferSize);
    p.active = true;
  }
  regs.set_ah(0);
}

// Takes the character only when there is room; AH bit 5 then tells whether
// there is room for the next one. The board moves its buffer to the line
// when it is full and at every other call, as a board that sends on its own
// while the program goes on, so a run of characters leaves in one piece.
void Transmit(int com, DigiPort& p, Registers& regs) {
  if (p.active && p.transmit.full()) Pump(com, p);
  if (!p.active || p.transmit.full()) {
    regs.set_ah(kDigiTimedOut);
    return;
  }
  p.transmit.Put(regs.al());
  regs.set_ah(BufferStatus(com, p));
}

void Receive(int com, DigiPort& p, Registers& regs) {
  if (p.active && AwaitSerialByte(com, p.transmit, p.receive)) {
    regs.ax = p.receive.Take();
  } else {
    regs.ax = static_cast<std::uint16_t>(kDigiTimedOut << 8);
  }
}

void DriverQuery(Registers& regs) {
  switch (regs.al()) {
    case kDigiQueryName:
      regs.es_di = const_cast<char*>(kDigiDriverName);
      regs.set_ah(0);
      break;
    case kDigiQueryVersion:
      if (!version_call_answered) {
        regs.set_ah(kDigiFailed);
        break;
      }
      regs.set_ah(0);
      regs.bx = kDigiVersion;
      regs.cx = kDigiRevision;
      break;
    case kDigiQueryAdapter:
      regs.ax = adapter_code;
      break;
    default:
      regs.set_ah(kDigiFailed);
      break;
  }
}

}  // namespace

void DigiInt14(Registers& regs) {
  if (regs.ah() == kDigiDriverQuery) {
    DriverQuery(regs);
    return;
  }
  if (regs.dx >= kMaxComPorts) {
    // No such port: status says nothing waits and no carrier.
    if (regs.ah() == kDigiStatus)
      regs.ax = 0;
    else
      regs.set_ah(kDigiFailed);
    return;
  }
  int com = regs.dx + 1;
  DigiPort& p = ports[regs.dx];
  switch (regs.ah()) {
    case kDigiTransmit:
      Transmit(com, p, regs);
      break;
    case kDigiReceive:
      Receive(com, p, regs);
      break;
    case kDigiStatus:
      Status(com, p, regs);
      break;
    case kDigiPortSettings:
      if (regs.al() != 0) {
        regs.set_ah(kDigiFailed);
        break;
      }
      regs.ax = kLineFormat;
      regs.cx = static_cast<std::uint16_t>(p.speed / 10);
      break;
    case kDigiApplySettings:
      ComSetSpeed(com, p.speed);
      regs.set_ah(0);
      break;
    case kDigiOpenPort:
      OpenPort(com, p, regs);
      break;
    case kDigiFlush:
      if (p.active) DrainSerialRings(com, p.transmit, p.receive);
      regs.set_ah(0);
      break;
    case kDigiPrepareSettings:
      regs.set_ah(0);
      break;  // accepted; nothing to change here
    default:
      regs.set_ah(kDigiFailed);
      break;
  }
}

#ifdef QUORBAR_TEST_HOOKS
void testing::SetDigiAdapter(std::uint8_t code) { adapter_code = code; }

void testing::SetDigiVersionCall(bool answered) { version_call_answered = answered; }

void testing::ResetDigi() {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].active) ComClose(static_cast<int>(i) + 1);
    ports[i] = DigiPort{};
  }
  adapter_code = kDigiAdapterCode;
  version_call_answered = true;
}
#endif

}  // namespace platform
