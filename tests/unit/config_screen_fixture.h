// Shared fixture of the configuration editor's unit tests: the console's one
// screen model, cleared to light grey on black with the full window, and
// readers for its rows and cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace qb::testing {

class ConsoleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::console::Window(1, 1, 80, 25);
    platform::console::SetTextAttr(0x07);
    platform::console::ClrScr();
  }

  static platform::ScreenModel& Screen() { return platform::console::Screen(); }
  // Columns first..last of a row, as characters.
  static std::string Cells(int row, int first = 1, int last = 80) {
    std::string text;
    for (int x = first; x <= last; ++x) text += static_cast<char>(Screen().At(x, row).ch);
    return text;
  }
  static std::string Row(int row) {
    std::string text = Cells(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static std::uint8_t Attr(int x, int y) { return Screen().At(x, y).attr; }
  static int Fore(int x, int y) { return Attr(x, y) & 0x0F; }
  static int Back(int x, int y) { return (Attr(x, y) >> 4) & 0x07; }
};

}  // namespace qb::testing
