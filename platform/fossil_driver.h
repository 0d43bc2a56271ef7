// The FOSSIL stand-in's driver-information record (function 1Bh) and its
// test hooks. The record has the fields and order of the FOSSIL's 19-byte
// record; the identification is a pointer to a zero-terminated text owned by
// the driver. Function 1Bh fills, in order, the fields that fit into the byte
// count asked for in CX (as the 19-byte layout counts them) and returns that
// count in AX.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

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

// Test hooks: replace the identification text (empty restores our own), and
// count the calls of each function since the last reset.
void SetFossilIdentForTest(std::string_view text);
unsigned FossilCallCount(std::uint8_t function);
void ResetFossilCallCounts();

}  // namespace platform
