// The caller's link: one set of operations carried out through the driver
// chosen at start-up: one of the three serial drivers (FOSSIL, DigiBoard,
// internal UART), or a descriptor link of a BBS of today (a socket handed
// over or connected to, or standard input and output).
//
// Output for the caller is collected (LinkWrite) and written to the driver
// in one block when LinkPush is called: at the waits of the program (every
// idle wait and delay pushes, once the session link is open), at line ends
// and when the collection grows large, so that a screen goes out in a few
// writes instead of one per byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/terminal/link_types.h"

namespace qb {

// Load-time initialisation: internal driver, port 1, 2048-byte buffers.
void InitSerialLayer();

std::string SelectFossil();  // the identification text
std::string SelectDigi();    // the version text
void SelectInternal();
// The socket or standard input/output driver, opened as the settings say
// when the session link opens.
void SelectDescriptorLink(const DescriptorLink& link);
// After a descriptor link did not open: why, in words for the console
// ("descriptor 5 is a pipe"); empty for the serial drivers.
std::string LinkFailureText();
PortTable DefaultPorts();
void SetPorts(const PortTable& ports);
void OpenSessionLink();
void CloseSessionLink();
bool LinkOpenSucceeded();
LinkDriver CurrentLinkDriver();

void LinkOpen(int port);
void LinkSetBaud(std::uint32_t bits_per_second);
void LinkSend(char ch);
// Caller output: collected, then written as one block by LinkPush (which
// does nothing when none waits or a push is already under way).
void LinkWrite(std::string_view text);
void LinkPush();
std::size_t LinkPending();
// The caller's terminal speaks UTF-8: what is pushed goes from code page 437
// to UTF-8 (bytes below 128 unchanged), and what is received from UTF-8 to
// code page 437 ('?' for a character outside it). Off at load.
void SetCallerUtf8(bool on);
char LinkReceive();  // 0 when none
bool LinkCarrier();
bool LinkCharReady();
void LinkFlush();  // pushes the collected output, then waits until it is sent
void LinkClose(int port);

LinkInformation LinkInfo();

// The FOSSIL speed code for a speed (standard or BNU driver); for BNU at
// speeds above 38400, *extended is set (BX = CX = 69DCh).
std::uint8_t FossilSpeedCode(std::uint32_t bits_per_second, bool bnu, bool* extended);

}  // namespace qb
