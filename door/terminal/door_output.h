// Door output: the same text, cursor moves and colours reach the caller's
// terminal over the serial link (as ANSI) and the local console (directly),
// so that the sysop sees what the caller sees. In local mode nothing is sent;
// with the local screen off the caller gets everything while the local
// console shows a notice and keeps the cursor in step. Where the caller's
// cursor is, is followed from what he is sent (DoorWhereX, DoorWhereY).
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace qb {

void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text = {});
void DoorClearScreen();
void DoorClearToEol();
void DoorGotoXY(int x, int y);
// Foreground value 0-31 (+8 bright, +16 blinking), background 0-7; values out
// of range are ignored.
void DoorSetFore(int fore);
void DoorSetBack(int back);
void DoorSetColor(int fore, int back);
// The caller's cursor, column and row 1-based in the text window the door
// keeps for him: rows 1 to 24 of 80 columns, the local console's own window
// (the last row is the sysop's status row). It follows what the writers,
// the clear and the moves above sent him, by the console's rules (wrap
// after column 80, scroll at the window's bottom, BS, CR, LF), so a prompt
// that puts the cursor back knows where it is also when the local screen is
// off or the console is the caller's own stream; with the local screen on
// it is where the local cursor is. In local mode it follows the same writes.
int DoorWhereX();
int DoorWhereY();
// Collects the text for the caller; at a line end, or when much has been
// collected, pushes it (PushCallerOutput). Every wait pushes as well. What
// is sent with it alone (start-up's terminal probe, before the first clear)
// leaves the caller's cursor of DoorWhereX where it was.
void RemoteSend(std::string_view text);
// Writes the collected caller output in one block, after one carrier check
// (ending the session when the carrier is gone). Nothing when none waits.
void PushCallerOutput();
[[noreturn]] void CarrierLostExit();
// The carrier check of every wait: with the caller's link open, its carrier;
// without one (local mode, or before the link is open), a hang-up or
// termination signal, which means the same. Either ends the session through
// CarrierLostExit; once the program is ending, the check does nothing.
bool DoorCarrierLost();
void DoorCheckCarrier();
// Local console only; recorded in the local colour mirror.
void LocalSetFore(int fore);
void LocalSetBack(int back);

struct LocalColours {
  int fore = 7;
  int back = 0;
};
LocalColours& LocalColourMirror();

// The SGR sequences, as pure functions of the colour state (for tests and
// for the writers above). Empty when nothing is to be sent.
std::string SgrForFore(int fore, int cur_fore, int cur_back);
std::string SgrForBack(int back, int cur_fore, int cur_back);
std::string SgrForColor(int fore, int back, int cur_fore, int cur_back);

// DoorText: a text device whose 128-character buffer is handed, character by
// character, to DoorWrite on every flush. OpenDoorText prepares and opens it.
void OpenDoorText();
std::ostream& DoorText();

}  // namespace qb
