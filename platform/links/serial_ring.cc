// The one place where a driver's rings meet the COM device: the stand-in for
// the interrupt handler of a buffered serial driver.

#include "platform/links/serial_ring.h"

#include "platform/links/serial_port.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"

namespace platform {
namespace {

// Both waiting calls loop over the same non-blocking pump and idle between rounds, so input is
// still collected while output drains.
constexpr std::int64_t kDrainStallMs = 10000;

}  // namespace

void PumpSerialRings(int port, SerialRing& transmit, SerialRing& receive) {
  while (!transmit.empty()) {
    std::size_t run = 0;
    const std::uint8_t* data = transmit.FrontRun(&run);
    std::size_t sent = ComWrite(port, data, run);
    if (sent == 0) break;
    transmit.Drop(sent);
  }
  std::uint8_t chunk[256];
  while (receive.capacity() != 0 && !receive.full()) {
    // The read asks for no more than receive has room for, so no byte taken from the device is
    // lost; with 100 free it asks for 100.
    std::size_t want = std::min(receive.free(), sizeof chunk);
    std::size_t got = ComRead(port, chunk, want);
    for (std::size_t i = 0; i < got; ++i) receive.Put(chunk[i]);
    if (got < want) break;
  }
}

void DrainSerialRings(int port, SerialRing& transmit, SerialRing& receive) {
  std::int64_t last_move = MonotonicMs();
  // No real count equals SIZE_MAX, so the first round records the count and starts the clock.
  std::size_t last_count = SIZE_MAX;
  for (;;) {
    PumpSerialRings(port, transmit, receive);
    if (transmit.empty() && ComOutputDrained(port)) return;
    if (!ComCarrier(port)) return;
    std::int64_t now = MonotonicMs();
    // Once transmit is empty its count stays 0, so the device's own queue then gets about 10
    // seconds to drain.
    if (transmit.count() != last_count) {
      last_count = transmit.count();
      last_move = now;
    } else if (now - last_move > kDrainStallMs) {
      return;
    }
    IdleWait(1);
  }
}

bool AwaitSerialByte(int port, SerialRing& transmit, SerialRing& receive) {
  for (;;) {
    PumpSerialRings(port, transmit, receive);
    // Looking at receive before the carrier delivers bytes that arrived ahead of a hang-up.
    if (!receive.empty()) return true;
    if (!ComCarrier(port)) return false;
    IdleWait(kTimeSliceMs);  // a caller byte ends the wait early
  }
}

}  // namespace platform
