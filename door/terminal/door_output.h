// Door output: the same text, cursor moves and colours reach the caller's
// terminal over the serial link (as ANSI) and the local console (directly),
// so that the sysop sees what the caller sees. In local mode nothing is sent;
// with the local screen off the caller gets everything while the local
// console shows a notice and keeps the cursor in step.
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
// Collects the text for the caller; at a line end, or when much has been
// collected, pushes it (PushCallerOutput). Every wait pushes as well.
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
