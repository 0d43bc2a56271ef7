// The DigiBoard stand-in's fixed answers and test hooks. Besides the port
// functions (01h, 02h, 03h, 05h, 09h, 0Ch, 11h, F4h), function 06h reports on
// the driver:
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

constexpr char kDigiDriverName[] = "QBDIGI";
constexpr std::uint16_t kDigiVersion = 1;
constexpr std::uint16_t kDigiRevision = 4;
constexpr std::uint8_t kDigiAdapterCode = 4;
constexpr std::uint32_t kDigiPortSpeed = 38400;  // the speed the board holds

// Test hooks: the adapter code 06h/02h reports, and whether 06h/01h answers
// (false: AH = FFh, as an old driver without the call).
void SetDigiAdapterForTest(std::uint8_t code);
void SetDigiVersionCallForTest(bool answered);
// Closes every port the stand-in has open (the door itself never closes one).
void ResetDigiForTest();

}  // namespace platform
