// The FOSSIL stand-in: answers the FOSSIL's interrupt 14h functions (function
// in AH, port index in DX: 0 = COM1) over the COM ports of serial_port.h, with
// a 4096-byte transmit and receive buffer of its own per port. The buffers
// are filled and drained on every call. Waiting functions wait with idle
// waits, never spinning, and end when the line is gone.
//
// A FOSSIL is resident: the BBS that started the door set the caller's port
// up through it, and a door told that the FOSSIL is extended uses the port
// as it was left, without initialising it. So a port is taken as set up the
// first time a line function (speed, send, receive, status, flush, purge,
// peek) addresses it, and its device is opened then; 04h does the same
// explicitly and reports the signature, 05h gives the port up.

#include "platform/links/fossil_driver.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/console/pc_interrupts.h"
#include "platform/links/serial_port.h"
#include "platform/links/serial_ring.h"
#include "platform/waiting/idle_wait.h"

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr std::uint8_t kFossilLevel = 5;  // the FOSSIL revision level: BH after 04h, version in 1Bh
constexpr std::uint8_t kDriverRevision = 1;
constexpr std::uint8_t kHighestFunction = kFossilDriverInfo;  // BL after 04h
constexpr char kOwnIdent[] = "Quorvan Serial Stand-in FOSSIL rev 5";

// Speeds of the code's bits 5-7.
constexpr std::array<std::uint32_t, 8> kStandardSpeeds{19200, 38400, 300,  600,
                                                       1200,  2400,  4800, 9600};
// With BX = CX = 69DCh, codes 3 and 4 reach past 38400 (the door sends 4 for
// both 76800 and 115200; this driver takes it as 115200).
constexpr std::array<std::uint32_t, 8> kExtendedSpeeds{19200,  38400, 300,  57600,
                                                       115200, 2400,  4800, 9600};

struct FossilPort {
  bool active = false;
  SerialRing transmit, receive;
  std::uint8_t speed_code = 0;
};

std::array<FossilPort, kMaxComPorts> ports;
std::string ident = kOwnIdent;
#ifdef QUORBAR_TEST_HOOKS
std::array<unsigned, 256> call_counts{};
void CountCall(std::uint8_t function) { ++call_counts[function]; }
#else
void CountCall(std::uint8_t) {}
#endif

// One layout entry of the 19-byte record: its size there and how to fill it.
struct InfoField {
  std::uint16_t bytes;
  void (*fill)(FossilDriverInfo&, const FossilPort&);
};

constexpr std::array<InfoField, 11> kInfoFields{{
    {2, [](FossilDriverInfo& i, const FossilPort&) { i.size = kFossilInfoSize; }},
    {1, [](FossilDriverInfo& i, const FossilPort&) { i.version = kFossilLevel; }},
    {1, [](FossilDriverInfo& i, const FossilPort&) { i.revision = kDriverRevision; }},
    {4, [](FossilDriverInfo& i, const FossilPort&) { i.ident = ident.c_str(); }},
    {2, [](FossilDriverInfo& i, const FossilPort&) { i.input_size = kBufferSize; }},
    {2,
     [](FossilDriverInfo& i, const FossilPort& p) {
       i.input_free = static_cast<std::uint16_t>(p.active ? p.receive.free() : kBufferSize);
     }},
    {2, [](FossilDriverInfo& i, const FossilPort&) { i.output_size = kBufferSize; }},
    {2,
     [](FossilDriverInfo& i, const FossilPort& p) {
       i.output_free = static_cast<std::uint16_t>(p.active ? p.transmit.free() : kBufferSize);
     }},
    {1, [](FossilDriverInfo& i, const FossilPort&) { i.screen_width = 80; }},
    {1, [](FossilDriverInfo& i, const FossilPort&) { i.screen_height = 25; }},
    {1, [](FossilDriverInfo& i, const FossilPort& p) { i.speed_code = p.speed_code; }},
}};

bool Activate(int com, FossilPort& p) {
  if (p.active) return true;
  if (!ComOpen(com)) return false;
  p.transmit.Allocate(kBufferSize);
  p.receive.Allocate(kBufferSize);
  p.active = true;
  return true;
}

void Pump(int com, FossilPort& p) {
  if (p.active) PumpSerialRings(com, p.transmit, p.receive);
}

std::uint16_t Status(int com, FossilPort& p) {
  Pump(com, p);
  std::uint16_t status = kFossilAlwaysSet;
  if (!p.active) return status | kFossilTransmitRoom | kFossilTransmitEmpty;
  if (!p.receive.empty()) status |= kFossilDataReady;
  if (!p.transmit.full()) status |= kFossilTransmitRoom;
  if (p.transmit.empty() && ComOutputDrained(com)) status |= kFossilTransmitEmpty;
  if (ComCarrier(com)) status |= kFossilCarrierDetect;
  if (ComClearToSend(com)) status |= kFossilClearToSend;
  return status;
}

bool LineGone(int com, const FossilPort& p) { return !p.active || !ComCarrier(com); }

void SetSpeed(int com, FossilPort& p, Registers& regs) {
  bool extended = regs.bx == kFossilBnuExtended && regs.cx == kFossilBnuExtended;
  std::size_t index = regs.al() >> 5;
  p.speed_code = regs.al();
  ComSetSpeed(com, extended ? kExtendedSpeeds[index] : kStandardSpeeds[index]);
  regs.ax = Status(com, p);
}

void TransmitWithWait(int com, FossilPort& p, Registers& regs) {
  for (;;) {
    Pump(com, p);
    if (p.active && !p.transmit.full()) {
      p.transmit.Put(regs.al());
      regs.ax = Status(com, p);
      return;
    }
    if (LineGone(com, p)) {
      regs.ax = static_cast<std::uint16_t>(Status(com, p) | kFossilTimedOut);
      return;
    }
    IdleWait(1);
  }
}

// Takes what fits of the block into the buffer and moves the buffer to the
// line once.
void WriteBlock(int com, FossilPort& p, Registers& regs) {
  std::uint16_t taken = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(regs.es_di);
  if (p.active && bytes != nullptr) {
    Pump(com, p);
    while (taken < regs.cx && !p.transmit.full()) p.transmit.Put(bytes[taken++]);
    Pump(com, p);
  }
  regs.ax = taken;
}

void ReceiveWithWait(int com, FossilPort& p, Registers& regs) {
  regs.ax = (p.active && AwaitSerialByte(com, p.transmit, p.receive)) ? p.receive.Take()
                                                                      : kFossilTimedOut;
}

void Initialise(int com, FossilPort& p, Registers& regs) {
  if (!Activate(com, p)) return;  // AX stays as it was
  regs.ax = kFossilSignature;
  regs.set_bl(kHighestFunction);
  regs.set_bh(kFossilLevel);
}

void Deinitialise(int com, FossilPort& p) {
  if (!p.active) return;
  Pump(com, p);
  ComClose(com);  // DTR stays up
  p.transmit.Release();
  p.receive.Release();
  p.active = false;
}

void FlushOutput(int com, FossilPort& p) {
  if (p.active) DrainSerialRings(com, p.transmit, p.receive);
}

void PurgeInput(int com, FossilPort& p) {
  if (!p.active) return;
  p.receive.Clear();
  std::uint8_t scratch[256];
  while (ComRead(com, scratch, sizeof scratch) != 0) {
  }
}

void DriverInformation(FossilPort& p, Registers& regs) {
  auto* info = static_cast<FossilDriverInfo*>(regs.es_di);
  if (info == nullptr) {
    regs.ax = 0;
    return;
  }
  std::uint16_t moved = 0;
  for (const InfoField& field : kInfoFields) {
    if (moved + field.bytes > regs.cx) break;
    field.fill(*info, p);
    moved = static_cast<std::uint16_t>(moved + field.bytes);
  }
  regs.ax = moved;
}

}  // namespace

void FossilInt14(Registers& regs) {
  std::uint8_t function = regs.ah();
  CountCall(function);
  if (regs.dx >= kMaxComPorts) {
    // No such port: nothing waits, nothing is sent, no carrier.
    switch (function) {
      case kFossilSetSpeed:
      case kFossilStatus:
        regs.ax = 0;
        break;
      case kFossilTransmit:
      case kFossilReceive:
        regs.ax = kFossilTimedOut;
        break;
      case kFossilPeek:
        regs.ax = 0xFFFF;
        break;
      case kFossilDriverInfo:
      case kFossilWriteBlock:
        regs.ax = 0;
        break;
      default:
        break;  // 04h leaves AX as it was: not initialised
    }
    return;
  }
  int com = regs.dx + 1;
  FossilPort& p = ports[regs.dx];
  switch (function) {
    case kFossilSetSpeed:
    case kFossilTransmit:
    case kFossilWriteBlock:
    case kFossilReceive:
    case kFossilStatus:
    case kFossilFlushOutput:
    case kFossilPurgeOutput:
    case kFossilPurgeInput:
    case kFossilPeek:
      Activate(com, p);
      break;  // the port as the BBS left it
    default:
      break;
  }
  switch (function) {
    case kFossilSetSpeed:
      SetSpeed(com, p, regs);
      break;
    case kFossilTransmit:
      TransmitWithWait(com, p, regs);
      break;
    case kFossilWriteBlock:
      WriteBlock(com, p, regs);
      break;
    case kFossilReceive:
      ReceiveWithWait(com, p, regs);
      break;
    case kFossilStatus:
      regs.ax = Status(com, p);
      break;
    case kFossilInitialise:
      Initialise(com, p, regs);
      break;
    case kFossilDeinitialise:
      Deinitialise(com, p);
      break;
    case kFossilFlushOutput:
      FlushOutput(com, p);
      break;
    case kFossilPurgeOutput:
      if (p.active) p.transmit.Clear();
      break;
    case kFossilPurgeInput:
      PurgeInput(com, p);
      break;
    case kFossilPeek:
      Pump(com, p);
      regs.ax = (p.active && !p.receive.empty()) ? p.receive.Front() : 0xFFFF;
      break;
    case kFossilDriverInfo:
      DriverInformation(p, regs);
      break;
    default:
      break;
  }
}

#ifdef QUORBAR_TEST_HOOKS
void testing::SetFossilIdent(std::string_view text) {
  ident = text.empty() ? std::string(kOwnIdent) : std::string(text);
}

unsigned testing::FossilCallCount(std::uint8_t function) { return call_counts[function]; }

void testing::ResetFossilCallCounts() { call_counts.fill(0); }
#endif

}  // namespace platform
