// Doorbells: how a node that has appended to another node's file on this
// machine tells the owner at once, without waking anybody else. A bell is a
// datagram socket in the abstract name space, named after the identity of
// the file's directory (device and inode, so every spelling of the path and
// every drive mapping meets) and the file's name in upper case. Nodes on
// another machine, or on another mount of the directory, ring no bell of
// ours and we none of theirs; nor does a node of another build. The files
// stay the protocol: a bell only says "look now".
//
// A ring carries nothing that is read: any local process can ring any bell,
// and all it costs the owner is one look at its file. A bell that cannot be
// opened (its name taken by another process) leaves the owner to its
// fall-back check.
#pragma once

#include <string_view>

namespace platform {

// Opens the bell of the file (DOS path) for this process: a nonblocking
// descriptor that becomes readable when the bell rings, or -1.
int OpenDoorbell(std::string_view dos_path);

// Empties a bell opened by OpenDoorbell, so that a wait does not wake again
// for rings already seen.
void DrainDoorbell(int fd);

// Rings the bell of the file (DOS path) once; nothing happens when nobody
// has it open. Never blocks: a bell whose queue is full has rung already.
void RingDoorbell(std::string_view dos_path);

}  // namespace platform
