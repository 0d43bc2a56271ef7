// The internal driver: the door's own serial driver for COM1 to COM4, with
// transmit and receive ring buffers in the program. On the PC an interrupt
// handler moved bytes between the UART and the rings; here every call into
// the driver first moves what it can between the rings and the host device
// with non-blocking reads and writes (Pump). The port table keeps the base
// addresses and interrupt lines the sysop configured; this host does not use
// them, but they stay on record as the door was told.

#include <algorithm>
#include <array>
#include <cstdint>

#include "door/terminal/link.h"
#include "door/terminal/link_drivers.h"
#include "platform/links/serial_port.h"
#include "platform/links/serial_ring.h"
#include "platform/waiting/idle_wait.h"

namespace qb {
namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 4;

struct InternalPort {
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
  bool open = false;
  platform::SerialRing receive, transmit;
};

std::array<InternalPort, kLastPort> table = [] {
  std::array<InternalPort, kLastPort> ports;
  PortTable defaults = DefaultPorts();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    ports[i].base = defaults.base[i];
    ports[i].irq = defaults.irq[i];
  }
  return ports;
}();

bool InRange(int port) { return port >= kFirstPort && port <= kLastPort; }

InternalPort* OpenPort(int port) {
  if (!InRange(port)) return nullptr;
  InternalPort& p = table[static_cast<std::size_t>(port - 1)];
  return p.open ? &p : nullptr;
}

InternalPort* Current() { return OpenPort(linkState.currentPort); }

// Stands in for the UART's interrupt handler.
void Pump(int port, InternalPort& p) { platform::PumpSerialRings(port, p.transmit, p.receive); }

InternalPort* PumpCurrent() {
  InternalPort* p = Current();
  if (p != nullptr) Pump(linkState.currentPort, *p);
  return p;
}

void ClosePort(int port) {
  InternalPort* p = OpenPort(port);
  if (p == nullptr) return;
  Pump(port, *p);
  platform::ComClose(port);  // DTR stays up
  p->receive.Release();
  p->transmit.Release();
  p->open = false;
}

void InternalOpen(int port) {
  linkState.currentPort = port;
  linkState.driverPortIndex = port - 1;
  for (int other = kFirstPort; other <= kLastPort; ++other) {
    if (other != port) ClosePort(other);
  }
  linkState.openSucceeded = false;
  if (!InRange(port) || OpenPort(port) != nullptr) return;
  if (!platform::ComOpen(port)) return;
  InternalPort& p = table[static_cast<std::size_t>(port - 1)];
  p.receive.Allocate(static_cast<std::size_t>(linkState.receiveBufferSize));
  p.transmit.Allocate(static_cast<std::size_t>(linkState.transmitBufferSize));
  p.open = true;
  linkState.openSucceeded = true;
}

void InternalSetBaud(std::uint32_t bits_per_second) {
  std::uint32_t speed = std::clamp<std::uint32_t>(bits_per_second, 300, 115200);
  platform::ComSetSpeed(linkState.currentPort, speed);
  if (InternalPort* p = Current()) {
    p->receive.Clear();
    p->transmit.Clear();
  }
}

bool InternalCarrier() {
  if (!InRange(linkState.currentPort)) return false;
  return platform::ComCarrier(linkState.currentPort);
}

// Waits while the modem holds clear-to-send off or the ring is full; a lost
// carrier during that wait gives the character up.
void InternalSend(char ch) {
  for (;;) {
    InternalPort* p = PumpCurrent();
    if (p != nullptr && !p->transmit.full() && platform::ComClearToSend(linkState.currentPort)) {
      p->transmit.Put(static_cast<std::uint8_t>(ch));
      Pump(linkState.currentPort, *p);
      return;
    }
    if (!InternalCarrier()) return;
    platform::IdleWait(1);
  }
}

// A block: bytes go into the ring as long as it has room and clear-to-send
// is on, and the ring is moved to the device when it is full and once at the
// end. A lost carrier during a wait gives the rest up, as InternalSend does.
void InternalWrite(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    InternalPort* p = Current();
    if (p != nullptr && !p->transmit.full() && platform::ComClearToSend(linkState.currentPort)) {
      while (at < bytes.size() && !p->transmit.full()) {
        p->transmit.Put(static_cast<std::uint8_t>(bytes[at++]));
      }
      Pump(linkState.currentPort, *p);
      continue;
    }
    if (!InternalCarrier()) return;
    platform::IdleWait(1);
    if (p != nullptr) Pump(linkState.currentPort, *p);
  }
}

char InternalReceive() {
  InternalPort* p = PumpCurrent();
  if (p == nullptr || p->receive.empty()) return '\0';
  return static_cast<char>(p->receive.Take());
}

bool InternalCharReady() {
  InternalPort* p = PumpCurrent();
  return p != nullptr && !p->receive.empty();
}

void InternalFlush() {
  if (InternalPort* p = Current()) {
    platform::DrainSerialRings(linkState.currentPort, p->transmit, p->receive);
  }
}

void InternalClose(int port) { ClosePort(port); }

LinkInformation InternalInfo() {
  LinkInformation info;
  info.receive_size = linkState.receiveBufferSize;
  info.transmit_size = linkState.transmitBufferSize;
  info.receive_free = info.receive_size;
  info.transmit_free = info.transmit_size;
  if (InternalPort* p = PumpCurrent()) {
    info.receive_free = static_cast<int>(p->receive.free());
    info.transmit_free = static_cast<int>(p->transmit.free());
  }
  return info;
}

}  // namespace

void InternalSetPorts(const PortTable& ports) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].base = ports.base[i];
    table[i].irq = ports.irq[i];
  }
}

PortTable InternalPorts() {
  PortTable ports;
  for (std::size_t i = 0; i < table.size(); ++i) {
    ports.base[i] = table[i].base;
    ports.irq[i] = table[i].irq;
  }
  return ports;
}

const LinkOperations kInternalLink{
    InternalOpen,    InternalSetBaud,   InternalSend,  InternalWrite, InternalReceive,
    InternalCarrier, InternalCharReady, InternalFlush, InternalClose, InternalInfo,
};

}  // namespace qb
