// The FOSSIL interface as the door and the stand-in both speak it: function
// numbers (AH), status bits, the driver-information record (function 1Bh) and
// the stand-in's test hooks. The record has the fields and order of the FOSSIL's 19-byte
// record; the identification is a pointer to a zero-terminated text owned by
// the driver. Function 1Bh fills, in order, the fields that fit into the byte
// count asked for in CX (as the 19-byte layout counts them) and returns that
// count in AX.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct Registers;

// The FOSSIL driver stand-in: FSC-0015 functions in AH, the port index in DX,
// over the COM ports of serial_port.h.
void FossilInt14(Registers& regs);

// Functions of interrupt 14h (AH); the port index goes in DX (0 = COM1).
constexpr std::uint8_t kFossilSetSpeed = 0x00;      // AL = speed code
constexpr std::uint8_t kFossilTransmit = 0x01;      // AL = character, waits for room
constexpr std::uint8_t kFossilReceive = 0x02;       // waits for a character, in AL
constexpr std::uint8_t kFossilStatus = 0x03;        // status bits below in AX
constexpr std::uint8_t kFossilInitialise = 0x04;    // AX = kFossilSignature when done
constexpr std::uint8_t kFossilDeinitialise = 0x05;  // DTR stays up
constexpr std::uint8_t kFossilFlushOutput = 0x08;   // waits until the output is sent
constexpr std::uint8_t kFossilPurgeOutput = 0x09;
constexpr std::uint8_t kFossilPurgeInput = 0x0A;
constexpr std::uint8_t kFossilPeek = 0x0C;        // next character without taking it
constexpr std::uint8_t kFossilWriteBlock = 0x19;  // CX bytes at ES:DI, no wait; AX = taken
constexpr std::uint8_t kFossilDriverInfo = 0x1B;  // fills FossilDriverInfo, CX bytes

// Status bits in AX of functions 00h, 01h and 03h: line status in AH, modem
// status in AL.
constexpr std::uint16_t kFossilDataReady = 0x0100;
constexpr std::uint16_t kFossilTransmitRoom = 0x2000;   // THRE
constexpr std::uint16_t kFossilTransmitEmpty = 0x4000;  // TSRE
constexpr std::uint16_t kFossilTimedOut = 0x8000;
constexpr std::uint16_t kFossilAlwaysSet = 0x0008;
constexpr std::uint16_t kFossilClearToSend = 0x0010;
constexpr std::uint16_t kFossilCarrierDetect = 0x0080;

constexpr std::uint16_t kFossilSignature = 0x1954;  // AX after a good 04h
constexpr std::uint16_t kFossilInfoSize = 19;
constexpr std::uint16_t kFossilBnuExtended = 0x69DC;  // BX = CX: extended speed codes

struct FossilDriverInfo {
  std::uint16_t size = 0;  // 19
  std::uint8_t version = 0;
  std::uint8_t revision = 0;
  const char* ident = nullptr;
  std::uint16_t input_size = 0, input_free = 0;
  std::uint16_t output_size = 0, output_free = 0;
  std::uint8_t screen_width = 0, screen_height = 0;
  std::uint8_t speed_code = 0;  // the last code set with function 00h
};

#ifdef QUORBAR_TEST_HOOKS
// Only in the programs the tests run (QUORBAR_TEST_HOOKS): replace the
// identification text (empty restores our own), and count the calls of each
// function since the last reset.
namespace testing {
void SetFossilIdent(std::string_view text);
unsigned FossilCallCount(std::uint8_t function);
void ResetFossilCallCounts();
}  // namespace testing
#endif

}  // namespace platform
