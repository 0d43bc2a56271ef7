// The PC's software interrupts that the door runtime calls, answered by the
// platform as a DOS 6.22 machine without Windows, DESQview or OS/2 with a VGA
// colour display would answer them:
//   10h video BIOS (01h cursor shape, 11h/30h font height, 12h/10h EGA info)
//   11h equipment word
//   15h (DESQview pause calls: no effect)
//   21h DOS (30h version, 2Bh DESQview check, 33h/06h true version)
//   28h DOS idle: an idle wait of a few milliseconds
//   2Fh multiplex (1600h Windows check, 1680h time-slice release: an idle wait)
// The serial drivers have entry points of their own (FossilInt14 in
// links/fossil_driver.h, DigiInt14 in links/digi_driver.h).
#pragma once

#include <cstdint>

namespace platform {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  void* es_di = nullptr;  // a buffer the call fills (FOSSIL 1Bh) or returns (Digi 06h)

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
};

void Intr(std::uint8_t interrupt, Registers& regs);

#ifdef QUORBAR_TEST_HOOKS
// Only in the programs the tests run (QUORBAR_TEST_HOOKS): Intr answers
// through call instead, as another PC would; nullptr restores this one.
namespace testing {
using InterruptCall = void (*)(std::uint8_t interrupt, Registers& regs);
void ReplaceInterrupts(InterruptCall call);
}  // namespace testing
#endif

}  // namespace platform
