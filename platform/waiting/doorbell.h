// Doorbells: how a node that has appended to another node's file on this
// machine tells the owner at once, without waking anybody else. A bell is a
// datagram socket bound in the file's own directory under a hidden name of
// its own ("." + the file's name in upper case + ".bell", such as
// ".NACT3.DAT.bell"), which no DOS name can be and no node or LORD looks at.
// So the directory's permissions decide who may ring and who may bind: a
// process that cannot write the directory can neither take a bell's name
// nor reach it (the bell takes the directory's write bits for its owner's
// group and the others). Every spelling of the path and every drive
// mapping meet at the same socket. Nodes on another machine ring no bell of
// ours and we none of theirs; nor does a node of another build. The files
// stay the protocol: a bell only says "look now".
//
// A ring carries nothing that is read, and all it costs the owner is one
// look at its file. A bell left by a process that is gone is replaced; one
// whose name another live process holds, or that cannot be bound, leaves
// the owner to its fall-back check. The bells a process opened go when it
// ends.
#pragma once

#include <string_view>

#include "platform/files/handle.h"

namespace platform {

// Opens the bell of the file (DOS path) for this process: a handle that a
// wait wakes for when the bell rings, or no handle.
[[nodiscard]] Handle OpenDoorbell(std::string_view dos_path);

// Empties a bell opened by OpenDoorbell, so that a wait does not wake again
// for rings already seen.
void DrainDoorbell(Handle bell);

// Rings the bell of the file (DOS path) once; nothing happens when nobody
// has it open or this process may not ring it. Never blocks: a bell whose
// queue is full has rung already.
void RingDoorbell(std::string_view dos_path);

// Removes the socket files of the bells this process opened, where they are
// still its own; the end of the program does this.
void RemoveDoorbells();

}  // namespace platform
