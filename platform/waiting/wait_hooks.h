// What the waits take from the parts of the program above them, which set
// it: the step every wait runs first (the door pushes its collected caller
// output there), and the local console (its screen drawn before a wait
// blocks, its keyboard, which ends an IdleWait or KeyWait). The waits lie
// beneath the console and know it only through these.
#pragma once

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
  int (*keyboard_descriptor)() = nullptr;  // the descriptor to watch for keys, -1 for none
  int (*held_key_timeout_ms)() = nullptr;  // ms until a held ESC is a key, -1 for none
};
void SetWaitConsole(const WaitConsole& console);

// What every wait does before it blocks: the preparation step, then the
// local screen drawn.
void PrepareToWait();

// The lent console's keyboard, as a wait asks about it (no key, no
// descriptor and no held key when none is lent).
bool LocalKeyPressed();
int LocalKeyboardDescriptor();
int LocalHeldKeyTimeoutMs();

}  // namespace platform
