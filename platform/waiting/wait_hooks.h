// What the waits take from the parts of the program above them, which set
// it: the step every wait runs first (the door pushes its collected caller
// output there), and the local console (its screen drawn before a wait
// blocks, its keyboard, which ends an IdleWait or KeyWait). The waits lie
// beneath the console and know it only through these.
#pragma once

#include "platform/files/handle.h"

namespace platform {

// A step run at the start of every wait (IdleWait, KeyWait, Delay and the
// lock wait's WaitForFileGone), before the local screen is drawn; nullptr
// for none.
void SetWaitPreparation(void (*step)());
void RunWaitPreparation();

// The local console's part in a wait, lent by the console once it is in
// use. Until then (and for every member left empty) a wait draws no screen
// and watches no keyboard.
struct WaitConsole {
  void (*present)() = nullptr;             // draws what changed on the screen
  bool (*key_pressed)() = nullptr;         // a key (or the break key) is there to read
  Handle (*keyboard_handle)() = nullptr;   // the handle to watch for keys, none for none
  int (*held_key_timeout_ms)() = nullptr;  // ms until a held ESC is a key, -1 for none
  // Draws what changed, now unless put_off; put off, only once a draw is
  // due, else it returns the ms until one is. -1 when nothing waits.
  int (*present_when_due)(bool put_off) = nullptr;
};
// Returns the one lent before, for a caller that lends its own for a while.
WaitConsole SetWaitConsole(const WaitConsole& console);

// What every wait does before it blocks: the preparation step, then the
// local screen drawn.
void PrepareToWait();
// The same for a wait that may wake to draw: with put_off, the screen is
// drawn only if a draw is due, else the ms until one is are returned (-1
// when nothing waits to be drawn, or once it is drawn).
int PrepareToWaitDrawing(bool put_off);
int LocalPresent(bool put_off);

// The lent console's keyboard, as a wait asks about it (no key, no
// handle and no held key when none is lent).
bool LocalKeyPressed();
Handle LocalKeyboardHandle();
int LocalHeldKeyTimeoutMs();

}  // namespace platform
