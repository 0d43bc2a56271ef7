// The software interrupts of the PC, answered as a DOS 6.22 machine without
// Windows, DESQview or OS/2, with a VGA colour display, would answer them.
// The idle calls (2Fh/1680h and 28h) block in the idle wait for a few
// milliseconds, so that a door polling for input sleeps instead of spinning.
// A call not listed leaves the registers as they were.
#include "platform/console/pc_interrupts.h"

#include "platform/console/console.h"
#include "platform/waiting/idle_wait.h"

namespace platform {

namespace {

constexpr std::uint8_t kDosMajor = 6, kDosMinor = 22;
constexpr int kCellHeight = 16;  // VGA: 16 scan lines per character cell
// Equipment word: bits 4-5 = 10b, an 80 x 25 colour display.
constexpr std::uint16_t kEquipment = 0x0020;

#ifdef QUORBAR_TEST_HOOKS
testing::InterruptCall replacement = nullptr;
bool AnsweredElsewhere(std::uint8_t interrupt, Registers& regs) {
  if (replacement == nullptr) return false;
  replacement(interrupt, regs);
  return true;
}
#else
bool AnsweredElsewhere(std::uint8_t, Registers&) { return false; }
#endif

void VideoBios(Registers& r) {
  switch (r.ah()) {
    case 0x00:
      console::SetTextMode(r.al());
      break;
    case 0x01:
      console::SetCursorShape(r.cx >> 8 & 0xFF, r.cx & 0xFF);
      break;
    case 0x0F:
      r.set_al(static_cast<std::uint8_t>(console::TextMode()));
      r.set_ah(80);
      break;
    case 0x11:
      if (r.al() == 0x30 && r.bh() == 0) {
        r.cx = kCellHeight;
        r.dx = static_cast<std::uint16_t>((r.dx & 0xFF00) | (kScreenRows - 1));
      }
      break;
    case 0x12:
      if (r.bl() == 0x10) {
        r.set_bh(0);  // colour display
        r.set_bl(3);  // 256 KB of video memory
        r.cx = 0x0009;
      }
      break;
    default:
      break;
  }
}

void Dos(Registers& r) {
  switch (r.ah()) {
    case 0x30:
      r.set_al(kDosMajor);
      r.set_ah(kDosMinor);
      break;
    case 0x2B:
      if (r.cx == 0x4445 && r.dx == 0x5351) r.set_al(0xFF);  // no DESQview
      break;
    case 0x33:
      if (r.al() == 0x06) {
        r.set_bl(kDosMajor);
        r.set_bh(kDosMinor);
      }
      break;
    default:
      break;
  }
}

void Multiplex(Registers& r) {
  if (r.ax == 0x1600) {
    r.set_al(0x00);  // no Windows
  } else if (r.ax == 0x1680) {
    IdleWait(kTimeSliceMs);
    r.set_al(0x00);
  }
}

}  // namespace

void Intr(std::uint8_t interrupt, Registers& regs) {
  if (AnsweredElsewhere(interrupt, regs)) return;
  switch (interrupt) {
    case 0x10:
      VideoBios(regs);
      break;
    case 0x11:
      regs.ax = kEquipment;
      break;
    case 0x15:
      break;  // DESQview's pause calls: no DESQview here
    case 0x21:
      Dos(regs);
      break;
    case 0x28:
      IdleWait(kTimeSliceMs);
      break;
    case 0x2F:
      Multiplex(regs);
      break;
    default:
      break;
  }
}

#ifdef QUORBAR_TEST_HOOKS
void testing::ReplaceInterrupts(InterruptCall call) { replacement = call; }
#endif

}  // namespace platform
