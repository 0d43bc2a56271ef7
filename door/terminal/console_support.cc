// What the door needs of the PC itself, asked through its software
// interrupts: which multitasker runs (at program load), how to give idle
// time back to it, the shape of the hardware cursor for the video adapter,
// and the door's step in the exit chain. On this host the platform answers
// the interrupts as a DOS 6.22 machine with a VGA colour display, and its
// idle calls block for a few milliseconds instead of spinning.
#include "door/terminal/console_support.h"

#include <array>
#include <cstdint>

#include "door/session/door_session.h"
#include "door/terminal/link.h"
#include "platform/console/console.h"
#include "platform/console/pc_interrupts.h"

namespace qb {

namespace {

using platform::Registers;

struct DosVersion {
  std::uint8_t major = 0, minor = 0;
};
DosVersion dosVersion;

Registers Call(std::uint8_t interrupt, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
               std::uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  platform::Intr(interrupt, r);
  return r;
}

// The idle calls of each multitasker kind, in order.
struct IdleCall {
  std::uint8_t interrupt;
  std::uint16_t ax;
};
struct IdleCalls {
  std::array<IdleCall, 3> calls;
  std::size_t count;
};
constexpr IdleCall kDesqviewPause1{0x15, 0x101A}, kDesqviewPause2{0x15, 0x1000},
    kDesqviewPause3{0x15, 0x1025}, kReleaseSlice{0x2F, 0x1680}, kDosIdle{0x28, 0x0000};
constexpr std::array<IdleCalls, 7> kIdleByKind{{
    {{kDosIdle}, 1},                                           // none
    {{kDesqviewPause1, kDesqviewPause2, kDesqviewPause3}, 3},  // DESQview
    {{kReleaseSlice}, 1},                                      // Windows
    {{kReleaseSlice, kDosIdle}, 2},                            // OS/2
    {{kReleaseSlice}, 1},                                      // Windows NT
    {{kReleaseSlice}, 1},                                      // DOS 5+, /W
    {{kDosIdle}, 1},                                           // DOS 5+
}};

constexpr std::uint16_t kHiddenCursor = 0x2000;

int CharacterHeight(int adapter) {
  switch (adapter) {
    case 0:
      return 14;
    case 1:
      return 8;
    default:
      return Call(0x10, 0x1130).cx;
  }
}

}  // namespace

void DetectMultitasker() {
  const Registers version = Call(0x21, 0x3000);
  dosVersion = {version.al(), version.ah()};
  const bool os2 = dosVersion.major == 10 || dosVersion.major == 20;
  bool desqview = false, windows = false, windows_nt = false;
  std::uint8_t true_major = 0;
  if (!os2) desqview = Call(0x21, 0x2B01, 0, 0x4445, 0x5351).al() != 0xFF;
  if (!desqview && !os2) {
    const std::uint8_t al = Call(0x2F, 0x1600).al();
    windows = al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
  }
  if (!desqview && !os2 && !windows && dosVersion.major >= 5 && dosVersion.major <= 9) {
    const Registers real = Call(0x21, 0x3306);
    windows_nt = real.bx == 0x3205;
    true_major = real.bl();
  }
  door.terminal.multitasker = desqview          ? kMultitaskerDesqview
                              : windows         ? kMultitaskerWindows
                              : os2             ? kMultitaskerOs2
                              : windows_nt      ? kMultitaskerWindowsNt
                              : true_major >= 5 ? kMultitaskerDos5Network
                                                : kMultitaskerNone;
}

void ReleaseTimeSlice() {
  // A kind outside the table still idles rather than letting a wait spin.
  const IdleCalls& idle = door.terminal.multitasker < kIdleByKind.size()
                              ? kIdleByKind[door.terminal.multitasker]
                              : kIdleByKind[kMultitaskerNone];
  for (std::size_t i = 0; i < idle.count; ++i) Call(idle.calls[i].interrupt, idle.calls[i].ax);
}

int AdapterKind() {
  if (Call(0x10, 0x1200, 0x0010).bx != 0x0010) {
    return Call(0x10, 0x1200, 0x0010).bh() == 0 ? 3 : 2;
  }
  const int initial_mode = Call(0x11, 0).ax >> 4 & 0x03;
  return initial_mode == 3 ? 0 : 1;
}

void CursorOn() {
  const int height = CharacterHeight(AdapterKind());
  Call(0x10, 0x0100, 0, static_cast<std::uint16_t>((height - 2) << 8 | (height - 1)));
}

void CursorOff() { Call(0x10, 0x0100, 0, kHiddenCursor); }

void DoorExitStep() {
  if (!door.caller.localMode) CloseSessionLink();
  if (platform::console::TextMode() != door.terminal.savedTextMode) {
    platform::console::SetTextMode(door.terminal.savedTextMode);
  }
  CursorOn();
}

}  // namespace qb
