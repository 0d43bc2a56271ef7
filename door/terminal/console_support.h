// What the door runtime needs of the PC itself: the multitasker and idle time,
// the hardware cursor, and the door's step in the exit chain.
#pragma once

namespace qb {

// At program load: sets door.terminal.multitasker (0 to 5).
void DetectMultitasker();
// Gives processor time back the way door.terminal.multitasker wants: on this host a
// blocking idle wait of a few milliseconds that ends early on input.
void ReleaseTimeSlice();
int AdapterKind();  // 0 mono, 1 colour, 2 EGA+ mono, 3 EGA+ colour
void CursorOn();
void CursorOff();
// Closes the link unless local, restores the text mode, shows the cursor.
void DoorExitStep();

}  // namespace qb
