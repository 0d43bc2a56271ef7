// The DigiBoard driver's interrupt 14h extension as the door and the stand-in
// both speak it (function numbers in AH, status bits), and the stand-in's
// fixed answers and test hooks. Besides the port functions, function 06h
// reports on the driver:
//   AL = FFh: ES:DI points at the driver's name, zero-terminated (8 bytes at
//             most with the zero).
//   AL = 01h: AH = 0, BX = the driver's version, CX = its revision.
//   AL = 02h: AH = 0, AL = the adapter code (1 COM/Xi, 2 MC/Xi, 3 PC/Xe,
//             4 PC/Xi, 5 PC/Xm).
// Function 05h with AL = 0 reads the port's settings: AH = 0, AL = the line
// format (03h, 8 data bits, no parity, 1 stop bit), CX = the speed / 10.
// Function 09h puts the port to the speed of its settings.
#pragma once

#include <cstdint>

namespace platform {

struct Registers;

// The DigiBoard driver stand-in: its interrupt 14h extension, over the COM
// ports of serial_port.h.
void DigiInt14(Registers& regs);

// Functions (AH); the port index goes in DX (0 = COM1).
constexpr std::uint8_t kDigiTransmit = 0x01;         // AL = character, taken when there is room
constexpr std::uint8_t kDigiReceive = 0x02;          // character in AL, errors in AH
constexpr std::uint8_t kDigiStatus = 0x03;           // line status in AH, modem status in AL
constexpr std::uint8_t kDigiPortSettings = 0x05;     // AL = 0: read the port's settings
constexpr std::uint8_t kDigiDriverQuery = 0x06;      // AL = one of the queries below
constexpr std::uint8_t kDigiApplySettings = 0x09;    // the port to the speed of its settings
constexpr std::uint8_t kDigiOpenPort = 0x0C;         // AH = kDigiFailed when it fails
constexpr std::uint8_t kDigiFlush = 0x11;            // waits until the output is sent
constexpr std::uint8_t kDigiPrepareSettings = 0xF4;  // called before the settings are read
// Queries of function 06h (AL).
constexpr std::uint8_t kDigiQueryName = 0xFF;
constexpr std::uint8_t kDigiQueryVersion = 0x01;
constexpr std::uint8_t kDigiQueryAdapter = 0x02;

constexpr std::uint8_t kDigiFailed = 0xFF;  // AH of a call that failed
// AH bits of 01h, 02h and 03h.
constexpr std::uint8_t kDigiDataReady = 0x01;
constexpr std::uint8_t kDigiTransmitReady = 0x20;
constexpr std::uint8_t kDigiTransmitEmpty = 0x40;
constexpr std::uint8_t kDigiTimedOut = 0x80;
constexpr std::uint8_t kDigiReceiveErrors = 0x8E;  // AH of 02h: 80h, 08h, 04h, 02h
// AL bits of 03h.
constexpr std::uint8_t kDigiClearToSend = 0x10;
constexpr std::uint8_t kDigiCarrierDetect = 0x80;

constexpr char kDigiDriverName[] = "QBDIGI";
constexpr std::uint16_t kDigiVersion = 1;
constexpr std::uint16_t kDigiRevision = 4;
constexpr std::uint8_t kDigiAdapterCode = 4;
constexpr std::uint32_t kDigiPortSpeed = 38400;  // the speed the board holds

#ifdef QUORBAR_TEST_HOOKS
// Only in the programs the tests run (QUORBAR_TEST_HOOKS): the adapter code
// 06h/02h reports, and whether 06h/01h answers (false: AH = FFh, as an old
// driver without the call).
namespace testing {
void SetDigiAdapter(std::uint8_t code);
void SetDigiVersionCall(bool answered);
// Closes every port the stand-in has open (the door itself never closes
// one) and restores the answers above.
void ResetDigi();
}  // namespace testing
#endif

}  // namespace platform
